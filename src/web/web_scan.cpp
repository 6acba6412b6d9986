#include "web/web_scan.h"

#include <optional>
#include <string>

#include "client/client_scan.h"
#include "client/client_json.h"

namespace l2bi {

struct WebScanResult {
  std::string jsonLine;
  std::optional<std::string> infoTxt;
};

namespace {

LibraryBytes Library(const char* name, const std::uint8_t* data, std::uint32_t size,
                     const char* readError) {
  LibraryBytes library;
  library.name = name;
  library.readError = readError;
  if (library.readError.empty()) {
    library.data = data;
    library.size = size;
  }
  return library;
}

}  // namespace
}  // namespace l2bi

std::uint32_t l2bi_max_library_file_size() { return l2bi::kMaxLibraryFileSize; }

l2bi::WebScanResult* l2bi_scan(const char* folder,
                               const char* engineName, const char* enginePath,
                               const std::uint8_t* engineData, std::uint32_t engineSize,
                               const char* engineReadError,
                               const char* coreName, const char* corePath,
                               const std::uint8_t* coreData, std::uint32_t coreSize,
                               const char* coreReadError) {
  const l2bi::LibraryBytes engine =
      l2bi::Library(engineName, engineData, engineSize, engineReadError);
  l2bi::ClientFiles files{folder, enginePath, std::nullopt};
  std::optional<l2bi::LibraryBytes> core;
  if (coreName != nullptr) {
    core = l2bi::Library(coreName, coreData, coreSize, coreReadError);
    files.core = corePath;
  }
  const l2bi::ClientFacts facts = l2bi::ScanClient(engine, core ? &*core : nullptr);
  return new l2bi::WebScanResult{l2bi::ClientJsonLine(files, facts), l2bi::InfoTxtBytes(facts)};
}

const char* l2bi_result_json(const l2bi::WebScanResult* result) {
  return result->jsonLine.c_str();
}

const std::uint8_t* l2bi_result_info_txt(const l2bi::WebScanResult* result) {
  return result->infoTxt ? reinterpret_cast<const std::uint8_t*>(result->infoTxt->data())
                         : nullptr;
}

std::uint32_t l2bi_result_info_txt_size(const l2bi::WebScanResult* result) {
  return result->infoTxt ? static_cast<std::uint32_t>(result->infoTxt->size()) : 0;
}

void l2bi_free_result(l2bi::WebScanResult* result) { delete result; }
