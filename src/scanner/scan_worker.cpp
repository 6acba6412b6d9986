#include "scanner/scan_worker.h"

#include <memory>
#include <utility>

#include "client/archive_clients.h"
#include "client/client_scan.h"
#include "client/file_cipher.h"
#include "client/game_libraries.h"
#include "platform/file_heads.h"
#include "platform/scan_system.h"
#include "platform/sha256.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

LibrarySource Open(const std::string& path, LibraryFile& file) {
  LibrarySource library;
  library.name = FileNameOf(path);
  if (file.Open(path, &library.openError)) library.bytes = &file;
  return library;
}

// The SHA-256 of a library file the scan read (LibraryWasRead). A file that fails or changes
// now gives none, and says why among the client's problems.
void Hash(LibraryFile& file, const std::string& name, ProblemPlace place, LibraryFacts& library,
          ClientFacts& facts) {
  Sha256 hasher;
  const auto add = [&hasher](const std::uint8_t* bytes, std::size_t size) {
    hasher.Update(bytes, size);
  };
  Sha256Digest digest{};
  if (!file.ReadWhole(add)) {
    const std::string reason = file.failure();
    facts.AddProblem(place, name + ": its SHA-256 could not be taken: " +
                                (reason.empty() ? std::string("it could not be read") : reason));
    return;
  }
  if (!hasher.Finish(&digest)) {
    facts.AddProblem(place, name + ": its SHA-256 could not be taken: the system's hash failed");
    return;
  }
  library.sha256 = HexBytes(digest.data(), digest.size());
}

// The cipher marks at the heads of the files in the client's folder and, for a client's
// root folder, in its system folder; what cannot be read there is a problem of the client.
void CountFileCiphers(const std::string& folder, ClientFacts& facts) {
  const auto count = [&facts](const std::uint8_t* head, std::size_t size) {
    if (const std::optional<std::uint32_t> number = FileCipherNumber(head, size)) {
      ++facts.fileCiphers[*number];
    }
  };
  std::vector<std::string> subfolders;
  std::vector<std::string> problems;
  ForEachFileHead(folder, kFileCipherHeaderSize, count, &subfolders, &problems);
  for (const std::string& name : subfolders) {
    if (IsSystemFolderName(name)) {
      ForEachFileHead(folder + "/" + name, kFileCipherHeaderSize, count, nullptr, &problems);
    }
  }
  for (std::string& problem : problems) {
    facts.AddProblem(ProblemPlace::kClient, "file cipher: " + std::move(problem));
  }
}

// The SHA-256 of a library the archive unpacked, as Hash takes it of a file, when the scan
// read it (LibraryWasRead).
void HashUnpacked(const ArchivedLibrary& unpacked, ProblemPlace place, LibraryFacts& library,
                  ClientFacts& facts) {
  BufferSource bytes(unpacked.bytes.data(), unpacked.bytes.size());
  if (!LibraryWasRead(ArchivedLibrarySource(unpacked, bytes))) return;
  Sha256 hasher;
  hasher.Update(unpacked.bytes.data(), unpacked.bytes.size());
  Sha256Digest digest{};
  if (!hasher.Finish(&digest)) {
    facts.AddProblem(place,
                     unpacked.name + ": its SHA-256 could not be taken: the system's hash failed");
    return;
  }
  library.sha256 = HexBytes(digest.data(), digest.size());
}

}  // namespace

ScanWorker::ArchiveScan ScanWorker::ScanArchive(const std::vector<std::string>& volumes) {
  ArchiveScan result;
  const std::string& archive = volumes.front();
  std::vector<std::unique_ptr<LibraryFile>> files;
  std::vector<ByteSource*> sources;
  for (const std::string& volume : volumes) {
    auto file = std::make_unique<LibraryFile>();
    std::string error;
    if (!file->Open(volume, &error)) {
      result.problems.push_back(volume == archive ? error : "its volume " + volume + " " + error);
      return result;
    }
    sources.push_back(file.get());
    files.push_back(std::move(file));
  }
  ArchiveContents contents = ReadArchiveClients(sources);
  result.problems = std::move(contents.problems);
  // A volume that failed or changed under the reading is said once, whatever came of it.
  for (std::size_t v = 0; v < files.size(); ++v) {
    const std::string failure = files[v]->failure();
    if (failure.empty()) continue;
    result.problems.push_back(v == 0 ? failure : "its volume " + volumes[v] + " " + failure);
  }

  // With the absolute path, every parent's name is seen, whatever PATH was given as.
  const std::string claimArchive = AbsolutePath(archive);
  for (ArchivedClient& archived : contents.clients) {
    ArchivedScan client;
    ArchivedPlace place = PlaceInArchive(archive, claimArchive, archived);
    client.files = std::move(place.files);
    client.claimPath = std::move(place.claimPath);
    client.engineName = std::move(place.engineName);
    client.facts = ScanArchivedClient(archived);
    if (hash_) {
      HashUnpacked(archived.engine, ProblemPlace::kEngine, client.facts.engine.library,
                   client.facts);
      if (archived.core && client.facts.core) {
        HashUnpacked(*archived.core, ProblemPlace::kCore, client.facts.core->library,
                     client.facts);
      }
    }
    // The bytes go as soon as the client is scanned: only its facts stay.
    archived.engine.bytes = {};
    if (archived.core) archived.core->bytes = {};
    result.clients.push_back(std::move(client));
  }
  return result;
}

ClientFacts ScanWorker::Scan(const ClientFiles& files) {
  const LibrarySource engine = Open(files.engine, engine_);
  ClientFacts facts;
  if (files.core) {
    const LibrarySource core = Open(*files.core, core_);
    facts = ScanClient(engine, &core);
    if (hash_ && LibraryWasRead(core) && facts.core) {
      Hash(core_, core.name, ProblemPlace::kCore, facts.core->library, facts);
    }
  } else {
    facts = ScanClient(engine, nullptr);
  }
  if (hash_ && LibraryWasRead(engine)) {
    Hash(engine_, engine.name, ProblemPlace::kEngine, facts.engine.library, facts);
  }
  engine_.Close();
  core_.Close();
  CountFileCiphers(files.folder, facts);
  return facts;
}

}  // namespace l2bi
