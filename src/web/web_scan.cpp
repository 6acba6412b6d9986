#include "web/web_scan.h"

#include <map>
#include <new>
#include <stdexcept>
#include <utility>

#include "client/client_scan.h"
#include "client/file_cipher.h"
#include "client/game_libraries.h"
#include "report/plain_text.h"
#include "web/dropped_heads.h"
#include "web/page_file.h"
#include "web/page_text.h"
#include "web/script_strings.h"

namespace l2bi {
namespace {

// The cipher mark at the head of a library whose bytes the scan has.
void CountLibraryHead(ByteSource& source, std::map<std::uint32_t, std::uint32_t>& ciphers) {
  std::uint8_t head[kFileCipherHeaderSize];
  const std::size_t size = ReadFully(source, 0, head, sizeof head);
  if (const std::optional<std::uint32_t> number = FileCipherNumber(head, size)) {
    ++ciphers[*number];
  }
}

// A digest as the browser gave it, kept when it is one (64 lower-case hex digits).
std::optional<std::string> Digest(const char* hex) {
  if (hex == nullptr || !IsLowerHex(hex, 64)) return std::nullopt;
  return std::string(hex);
}

}  // namespace
}  // namespace l2bi

l2bi::WebScanResult* l2bi_new_scan(const l2bi::WebPage* page, const l2bi::WebChoice* choice,
                                   std::uint32_t client) noexcept {
  auto* result = new (std::nothrow) l2bi::WebScanResult;
  if (result == nullptr) return nullptr;
  l2bi::RunGuarded("getting ready to read the files", result->problem, [&] {
    if (page == nullptr || choice == nullptr || !l2bi::HasClient(*choice, client)) {
      throw std::logic_error("no such client was chosen");
    }
    const l2bi::DroppedClient& dropped = choice->clients[client];
    result->files.folder = dropped.folder;
    result->claimPath = dropped.folder;
    result->files.engine = choice->paths[dropped.engine];
    result->engineName = l2bi::FileNameOf(result->files.engine);
    if (dropped.core) {
      result->files.core = choice->paths[*dropped.core];
      result->coreName = l2bi::FileNameOf(*result->files.core);
    }
    result->headFiles = static_cast<std::uint32_t>(choice->heads[client].size());
    result->catalogue = page->catalogue;
    result->servers = page->servers;
  });
  return result;
}

l2bi::WebScanResult* l2bi_new_archived_scan(const l2bi::WebPage* page, const std::uint8_t* record,
                                            std::uint32_t size) noexcept {
  auto* result = new (std::nothrow) l2bi::WebScanResult;
  if (result == nullptr) return nullptr;
  l2bi::RunGuarded("getting ready to read the files", result->problem, [&] {
    l2bi::ArchivedClientRecord client;
    if (page == nullptr || record == nullptr || !l2bi::ReadArchivedClient(record, size, &client)) {
      throw std::logic_error("the page's two parts do not fit together: reload the page");
    }
    result->files = client.files;
    result->claimPath = client.claimPath;
    result->engineName = client.engineName;
    result->coreName = client.coreName;
    // A library the archive gave no bytes for is given now, with the archive's reason.
    const auto unread = [](l2bi::GivenLibrary& library, const std::string& error) {
      library.given = !error.empty();
      library.readError = error;
    };
    unread(result->engine, client.engineError);
    if (client.files.core) unread(result->core, client.coreError);
    result->archived = std::move(client);
    result->catalogue = page->catalogue;
    result->servers = page->servers;
  });
  return result;
}

void l2bi_give_library(l2bi::WebScanResult* result, std::int32_t library, std::int32_t state,
                       std::uint32_t file, double size, const char* readError) noexcept {
  if (!result->problem.empty() || (library != 0 && library != 1)) return;
  l2bi::RunGuarded("taking in the files", result->problem, [&] {
    l2bi::GivenLibrary& given = library == 0 ? result->engine : result->core;
    given = l2bi::GivenLibrary();
    given.given = true;
    if (state == 0) {
      given.read = true;
      given.file = file;
      // The page reads no file above kMaxLibraryFileSize, so its size fits.
      given.size = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    } else if (state == 1) {
      given.readError = l2bi::TooLargePhrase(size, l2bi::kMaxLibraryFileSize);
    } else {
      given.readError = l2bi::UnreadablePhrase(l2bi::GivenText(readError));
    }
  });
}

void l2bi_scan(l2bi::WebScanResult* result) noexcept {
  if (!result->problem.empty()) return;
  result->scanned = l2bi::RunGuarded("reading the files", result->problem, [&] {
    if (!result->engine.given || (result->files.core && !result->core.given)) {
      throw std::logic_error("a library was not handed over");
    }
    std::optional<l2bi::PageFileSource> engineBytes;
    if (result->engine.read) engineBytes.emplace(result->engine.file, result->engine.size);
    l2bi::LibrarySource engine{result->engineName, nullptr, result->engine.readError};
    if (engineBytes) engine.bytes = &*engineBytes;
    std::optional<l2bi::PageFileSource> coreBytes;
    std::optional<l2bi::LibrarySource> core;
    if (result->files.core) {
      if (result->core.read) coreBytes.emplace(result->core.file, result->core.size);
      core = l2bi::LibrarySource{result->coreName, nullptr, result->core.readError};
      if (coreBytes) core->bytes = &*coreBytes;
    }
    result->engineRead = l2bi::LibraryWasRead(engine);
    result->coreRead = core && l2bi::LibraryWasRead(*core);
    if (result->archived) {
      // As the scanner scans a client it found in an archive: the cipher counts are those of
      // its folder's other files, whose heads the archive module read.
      result->facts = l2bi::ScanUnpackedClient(engine, core ? &*core : nullptr,
                                               result->archived->fileCiphers,
                                               result->archived->problems);
    } else {
      result->facts = l2bi::ScanClient(engine, core ? &*core : nullptr);
      if (result->engineRead) l2bi::CountLibraryHead(*engineBytes, result->facts.fileCiphers);
      if (result->coreRead) l2bi::CountLibraryHead(*coreBytes, result->facts.fileCiphers);
    }
    result->shownFacts = l2bi::CutLongTexts(result->facts);
  });
}

void l2bi_set_digests(l2bi::WebScanResult* result, std::int32_t withHashes,
                      const char* engineSha256, const char* coreSha256) noexcept {
  if (!result->scanned) return;
  l2bi::RunGuarded("taking the digests", result->problem, [&] {
    l2bi::ClientFacts& facts = result->facts;
    result->withHashes = withHashes != 0;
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

void l2bi_free_result(l2bi::WebScanResult* result) noexcept { delete result; }
