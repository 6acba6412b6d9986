#include "web/web_scan.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "client/client_answer.h"
#include "client/client_json.h"
#include "client/draft_entry.h"
#include "client/client_scan.h"
#include "client/file_cipher.h"
#include "client/game_libraries.h"
#include "client/info_txt.h"
#include "memory/byte_source.h"
#include "report/plain_text.h"
#include "web/dropped_heads.h"
#include "web/guarded_step.h"
#include "web/shown_client.h"

namespace l2bi {

struct WebChoice {
  DroppedClient client;
  std::string enginePath;
  std::optional<std::string> corePath;
  std::vector<std::size_t> heads;  // CipherHeadFiles
  StepProblem problem;
};

struct WebScanResult {
  // What the steps gather. The answer points into the catalogue.
  bool scanned = false;
  bool engineRead = false;  // the scan had the engine's bytes, not a reason it has none
  bool coreRead = false;
  bool withHashes = false;
  std::uint32_t headFiles = 0;  // the files besides the libraries whose heads the page reads
  ClientFiles files;
  ClientFacts facts;
  std::vector<Release> catalogue;
  ClientAnswer answer;

  // What they make.
  std::string shown;
  bool infoTxtTried = false;
  std::optional<std::string> infoTxt;
  bool finalTried = false;  // the JSON line and the draft entry, made once when all is in
  std::optional<std::string> jsonLine;
  std::optional<std::string> draftEntry;
  StepProblem problem;
};

namespace {

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using MallocBytes = std::unique_ptr<std::uint8_t, FreeBytes>;

std::vector<std::string> SplitPaths(const char* paths, std::uint32_t size) {
  std::vector<std::string> list;
  std::uint32_t start = 0;
  while (start < size) {
    const void* zero = std::memchr(paths + start, 0, size - start);
    // A last path without its zero still counts: it ends where the bytes end.
    const std::uint32_t end =
        zero == nullptr ? size : static_cast<std::uint32_t>(static_cast<const char*>(zero) - paths);
    list.emplace_back(paths + start, end - start);
    start = end + 1;
  }
  return list;
}

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// The cipher mark at the head of a library whose bytes the scan has.
void CountLibraryHead(const std::uint8_t* bytes, std::uint32_t size,
                      std::map<std::uint32_t, std::uint32_t>& ciphers) {
  if (const std::optional<std::uint32_t> number = FileCipherNumber(bytes, size)) ++ciphers[*number];
}

// A digest as the browser gave it, kept when it is one (64 lower-case hex digits).
std::optional<std::string> Digest(const char* hex) {
  if (hex == nullptr || !IsLowerHex(hex, 64)) return std::nullopt;
  return std::string(hex);
}

}  // namespace
}  // namespace l2bi

std::uint32_t l2bi_max_library_file_size() noexcept { return l2bi::kMaxLibraryFileSize; }

std::uint32_t l2bi_file_head_size() noexcept { return l2bi::kFileCipherHeaderSize; }

l2bi::WebChoice* l2bi_choose_client(const char* paths, std::uint32_t size) noexcept {
  auto* choice = new (std::nothrow) l2bi::WebChoice;
  if (choice == nullptr) return nullptr;
  l2bi::RunGuarded("looking through the dropped files", choice->problem, [&] {
    const std::vector<std::string> list =
        paths == nullptr ? std::vector<std::string>() : l2bi::SplitPaths(paths, size);
    choice->client = l2bi::ChooseDroppedClient(list);
    if (choice->client.engine) {
      choice->enginePath = list[*choice->client.engine];
      choice->heads = l2bi::CipherHeadFiles(list, choice->client.folder, choice->client.engine,
                                            choice->client.core);
    }
    if (choice->client.core) choice->corePath = list[*choice->client.core];
  });
  return choice;
}

const char* l2bi_choice_error(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() ? choice->client.error.c_str() : choice->problem.text();
}

std::int32_t l2bi_choice_engine(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() && choice->client.engine
             ? static_cast<std::int32_t>(*choice->client.engine) : -1;
}

std::int32_t l2bi_choice_core(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() && choice->client.core
             ? static_cast<std::int32_t>(*choice->client.core) : -1;
}

std::uint32_t l2bi_choice_head_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() ? static_cast<std::uint32_t>(choice->heads.size()) : 0;
}

std::int32_t l2bi_choice_head(const l2bi::WebChoice* choice, std::uint32_t i) noexcept {
  return i < l2bi_choice_head_count(choice) ? static_cast<std::int32_t>(choice->heads[i]) : -1;
}

void l2bi_free_choice(l2bi::WebChoice* choice) noexcept { delete choice; }

l2bi::WebScanResult* l2bi_scan(const l2bi::WebChoice* choice,
                               std::uint8_t* engineData, std::uint32_t engineSize,
                               const char* engineReadError,
                               std::uint8_t* coreData, std::uint32_t coreSize,
                               const char* coreReadError) noexcept {
  l2bi::MallocBytes engineBytes(engineData);
  l2bi::MallocBytes coreBytes(coreData);
  auto* result = new (std::nothrow) l2bi::WebScanResult;
  if (result == nullptr) return nullptr;

  result->scanned = l2bi::RunGuarded("reading the files", result->problem, [&] {
    if (choice == nullptr || !choice->client.engine || !choice->problem.empty()) {
      throw std::logic_error("no engine library was chosen");
    }
    result->files = l2bi::ClientFiles{choice->client.folder, choice->enginePath, choice->corePath};
    l2bi::BufferSource engineSource(engineBytes.get(), engineSize);
    l2bi::LibrarySource engine{l2bi::FileNameOf(choice->enginePath), nullptr,
                               l2bi::Text(engineReadError)};
    if (engine.openError.empty()) engine.bytes = &engineSource;
    l2bi::BufferSource coreSource(coreBytes.get(), coreSize);
    std::optional<l2bi::LibrarySource> core;
    if (choice->corePath) {
      core = l2bi::LibrarySource{l2bi::FileNameOf(*choice->corePath), nullptr,
                                 l2bi::Text(coreReadError)};
      if (core->openError.empty()) core->bytes = &coreSource;
    }
    result->facts = l2bi::ScanClient(engine, core ? &*core : nullptr);
    result->engineRead = engine.bytes != nullptr && engineSize > 0;
    result->coreRead = core && core->bytes != nullptr && coreSize > 0;
    if (result->engineRead) l2bi::CountLibraryHead(engineBytes.get(), engineSize, result->facts.fileCiphers);
    if (result->coreRead) l2bi::CountLibraryHead(coreBytes.get(), coreSize, result->facts.fileCiphers);
    result->headFiles = static_cast<std::uint32_t>(choice->heads.size());
  });
  return result;
}

void l2bi_set_digests(l2bi::WebScanResult* result, std::int32_t withHashes,
                      const char* engineSha256, const char* coreSha256) noexcept {
  if (!result->scanned) return;
  l2bi::RunGuarded("taking the digests", result->problem, [&] {
    l2bi::ClientFacts& facts = result->facts;
    result->withHashes = withHashes != 0;
    // As the scanner hashes only a library it read, so that an unread one has none.
    facts.engine.library.sha256 =
        result->withHashes && result->engineRead ? l2bi::Digest(engineSha256) : std::nullopt;
    if (facts.core) {
      facts.core->library.sha256 =
          result->withHashes && result->coreRead ? l2bi::Digest(coreSha256) : std::nullopt;
    }
  });
}

void l2bi_count_file_heads(l2bi::WebScanResult* result, const std::uint8_t* heads,
                           std::uint32_t size) noexcept {
  if (!result->scanned) return;
  l2bi::RunGuarded("counting the file cipher", result->problem, [&] {
    l2bi::CountCipherHeads(heads, size, result->facts.fileCiphers);
  });
}

void l2bi_make_results(l2bi::WebScanResult* result, std::int32_t digestsPending,
                       std::uint32_t headsPending) noexcept {
  if (!result->scanned) return;
  const bool complete = digestsPending == 0 && headsPending == 0;
  const bool answered = l2bi::RunGuarded("naming the release", result->problem, [&] {
    if (result->catalogue.empty()) result->catalogue = l2bi::BuiltInReleases();
    l2bi::AnswerSetting setting;
    setting.front = l2bi::AnswerFront::kPage;
    setting.hashesAsked = result->withHashes;
    setting.digestsPending = digestsPending != 0;
    setting.headsPending = headsPending;
    setting.headFilesGiven = result->headFiles;
    const l2bi::ClientPlace place{result->files.folder, l2bi::FileNameOf(result->files.engine),
                                  result->files.folder, {}};
    result->answer = l2bi::AnswerClient(result->facts, result->catalogue, place, setting);
  });
  if (!answered) return;
  if (!result->infoTxtTried) {
    result->infoTxtTried = true;
    l2bi::RunGuarded("making info.txt", result->problem,
                     [&] { result->infoTxt = l2bi::InfoTxtBytes(result->facts); });
  }
  // Made once, when nothing more will be added: for a library with a text of hundreds of
  // megabytes the JSON line is the slowest result, and the one most likely to outgrow the tab.
  if (complete && !result->finalTried) {
    result->finalTried = true;
    l2bi::RunGuarded("making the JSON line", result->problem, [&] {
      result->jsonLine = l2bi::ClientJsonLine(result->files, result->facts, result->answer,
                                              result->withHashes);
    });
    l2bi::RunGuarded("making the catalogue entry", result->problem, [&] {
      result->draftEntry = l2bi::DraftEntry(result->facts, result->answer, result->files.folder);
    });
  }
  // Never what an earlier call showed: one that cannot be made is "", with the reason.
  result->shown.clear();
  l2bi::RunGuarded("making the result to show", result->problem, [&] {
    result->shown = l2bi::ShownClientJson(result->files, result->answer,
                                          result->infoTxt.has_value(),
                                          result->jsonLine ? &*result->jsonLine : nullptr);
  });
}

const char* l2bi_result_shown(const l2bi::WebScanResult* result) noexcept {
  return result->shown.c_str();
}

const char* l2bi_result_problem(const l2bi::WebScanResult* result) noexcept {
  return result->problem.text();
}

const std::uint8_t* l2bi_result_json(const l2bi::WebScanResult* result) noexcept {
  return result->jsonLine ? reinterpret_cast<const std::uint8_t*>(result->jsonLine->data())
                          : nullptr;
}

std::uint32_t l2bi_result_json_size(const l2bi::WebScanResult* result) noexcept {
  return result->jsonLine ? static_cast<std::uint32_t>(result->jsonLine->size()) : 0;
}

const std::uint8_t* l2bi_result_info_txt(const l2bi::WebScanResult* result) noexcept {
  return result->infoTxt ? reinterpret_cast<const std::uint8_t*>(result->infoTxt->data())
                         : nullptr;
}

std::uint32_t l2bi_result_info_txt_size(const l2bi::WebScanResult* result) noexcept {
  return result->infoTxt ? static_cast<std::uint32_t>(result->infoTxt->size()) : 0;
}

const std::uint8_t* l2bi_result_draft_entry(const l2bi::WebScanResult* result) noexcept {
  return result->draftEntry ? reinterpret_cast<const std::uint8_t*>(result->draftEntry->data())
                            : nullptr;
}

std::uint32_t l2bi_result_draft_entry_size(const l2bi::WebScanResult* result) noexcept {
  return result->draftEntry ? static_cast<std::uint32_t>(result->draftEntry->size()) : 0;
}

void l2bi_free_result(l2bi::WebScanResult* result) noexcept { delete result; }
