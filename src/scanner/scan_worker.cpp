#include "scanner/scan_worker.h"

#include "client/client_scan.h"

namespace l2bi {
namespace {

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

LibrarySource Open(const std::string& path, LibraryFile& file) {
  LibrarySource library;
  library.name = FileName(path);
  if (file.Open(path, &library.openError)) library.bytes = &file;
  return library;
}

}  // namespace

ClientFacts ScanWorker::Scan(const ClientFiles& files) {
  const LibrarySource engine = Open(files.engine, engine_);
  ClientFacts facts;
  if (files.core) {
    const LibrarySource core = Open(*files.core, core_);
    facts = ScanClient(engine, &core);
  } else {
    facts = ScanClient(engine, nullptr);
  }
  engine_.Close();
  core_.Close();
  return facts;
}

}  // namespace l2bi
