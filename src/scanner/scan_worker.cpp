#include "scanner/scan_worker.h"

#include "client/client_scan.h"
#include "client/file_cipher.h"
#include "client/game_libraries.h"
#include "platform/file_heads.h"
#include "platform/sha256.h"
#include "report/plain_text.h"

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

// The SHA-256 of a library whose facts were read; a file that failed or changed gives none.
void Hash(LibraryFile& file, std::optional<LibraryFacts>& library) {
  if (!library || file.size() == 0 || !file.failure().empty()) return;
  Sha256 hasher;
  const auto add = [&hasher](const std::uint8_t* bytes, std::size_t size) {
    hasher.Update(bytes, size);
  };
  if (!file.ReadWhole(add)) return;
  Sha256Digest digest{};
  if (hasher.Finish(&digest)) library->sha256 = HexBytes(digest.data(), digest.size());
}

// The cipher marks at the heads of the files in the client's folder and, for a client's
// root folder, in its system folder.
void CountFileCiphers(const std::string& folder, ClientFacts& facts) {
  const auto count = [&facts](const std::uint8_t* head, std::size_t size) {
    if (const std::optional<std::uint32_t> number = FileCipherNumber(head, size)) {
      ++facts.fileCiphers[*number];
    }
  };
  std::vector<std::string> subfolders;
  ForEachFileHead(folder, kFileCipherHeaderSize, count, &subfolders);
  for (const std::string& name : subfolders) {
    if (IsSystemFolderName(name)) {
      ForEachFileHead(folder + "/" + name, kFileCipherHeaderSize, count, nullptr);
    }
  }
}

}  // namespace

ClientFacts ScanWorker::Scan(const ClientFiles& files) {
  const LibrarySource engine = Open(files.engine, engine_);
  ClientFacts facts;
  if (files.core) {
    const LibrarySource core = Open(*files.core, core_);
    facts = ScanClient(engine, &core);
    if (hash_ && core.bytes != nullptr) Hash(core_, facts.coreLibrary);
  } else {
    facts = ScanClient(engine, nullptr);
  }
  if (hash_ && engine.bytes != nullptr) Hash(engine_, facts.engineLibrary);
  engine_.Close();
  core_.Close();
  CountFileCiphers(files.folder, facts);
  return facts;
}

}  // namespace l2bi
