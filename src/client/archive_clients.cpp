#include "client/archive_clients.h"

#include <algorithm>
#include <set>

#include "archive/archive_reader.h"
#include "archive/archive_signature.h"
#include "archive/archive_volumes.h"
#include "client/client_scan.h"
#include "client/file_cipher.h"
#include "client/game_libraries.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// A name as the problems show it: its control characters written as \xHH.
std::string Shown(const std::string& name) { return ShownText(name, TextSource::kSystem); }

// A library name's candidates in one folder, chosen as a folder listing on disk chooses
// them: spelt exactly so, or else the first in byte order. Every candidate's entry is read
// while it is the current one, and the chosen one's bytes are kept.
struct LibrarySlot {
  LibraryNameMatch match;
  std::optional<ArchivedLibrary> kept;
  std::set<std::string> seen;  // names met, to tell two entries of one name
};

struct Folder {
  LibrarySlot engine;
  LibrarySlot core;
  std::map<std::uint32_t, std::uint32_t> ciphers;
  std::vector<std::string> unreadable;  // heads that could not be read, as problems
  std::vector<std::string> problems;
  std::set<std::string> subfolders;  // the names of the folders directly in it
};

// What kind of name an entry has, for the reader's safety: a name that climbs out, an
// absolute one, one with control characters. None when it is an ordinary relative name.
std::optional<std::string> NameProblem(const std::string& path) {
  if (path.empty()) return std::string("an entry without a name");
  const bool absolute = path[0] == '/' || path[0] == '\\' ||
                        (path.size() >= 2 && path[1] == ':');  // "C:..."
  if (absolute) return "an absolute name";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string part =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return std::string("a name that climbs out of the archive (..)");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return IsControlByte(static_cast<unsigned char>(c)); })) {
    return std::string("a name with control characters");
  }
  return std::nullopt;
}

// "a/./b/" and "./a/b" as "a/b": the parts of a name, '/' or '\' between them.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string part =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) joined += (i == 0 ? "" : "/") + parts[i];
  return joined;
}

std::string StatusWords(ArchiveStatus status, const std::string& message,
                        std::uint64_t limit = kMaxArchiveEntrySize) {
  switch (status) {
    case ArchiveStatus::kEncrypted:
      return "is encrypted in the archive; no password is ever asked for";
    case ArchiveStatus::kTooLarge:
      return "unpacks to more than " + std::to_string(limit >> 20) +
             " MiB, more than any client library: it was not read";
    case ArchiveStatus::kUnsupported:
      return "cannot be unpacked: " + message;
    default:
      return "could not be unpacked: " + message;
  }
}

class Reading {
 public:
  Reading(ArchiveContents& contents, std::uint64_t limit, LibraryBytesSink* sink)
      : contents_(contents), limit_(limit), sink_(sink) {}

  void Entry(ArchiveReader& reader, const ArchiveEntry& entry) {
    if (entry.pathUnreadable) {
      // The reader's own reason when libarchive gave none says no more than this sentence.
      contents_.problems.push_back(entry.warning == kEntryNameUnreadable
                                       ? std::string("an entry whose name cannot be read")
                                       : "an entry whose name cannot be read: " + entry.warning);
      return;
    }
    if (const std::optional<std::string> problem = NameProblem(entry.path)) {
      contents_.problems.push_back(Shown(entry.path) + ": " + *problem + "; not read");
      return;
    }
    const std::vector<std::string> parts = Parts(entry.path);
    if (parts.empty()) return;  // "./": the archive's top itself
    // Every folder on the way is known, so that a system folder is found without an entry of
    // its own.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      folders_[Joined(parts, i - 1)].subfolders.insert(parts[i - 1]);
    }
    if (entry.kind == ArchiveEntryKind::kFolder) {
      folders_[Joined(parts, parts.size() - 1)].subfolders.insert(parts.back());
      folders_[Joined(parts, parts.size())];
      return;
    }
    Folder& folder = folders_[Joined(parts, parts.size() - 1)];
    const std::string& name = parts.back();
    if (IsLibraryName(name, kEngineFileName)) {
      Library(reader, entry, name, folder.engine, folder);
    } else if (IsLibraryName(name, kCoreFileName)) {
      Library(reader, entry, name, folder.core, folder);
    } else if (entry.kind == ArchiveEntryKind::kFile) {
      Head(reader, entry, folder);
    }
  }

  // Each folder with an engine, as a client, in the search's order.
  void Finish() {
    for (auto& [path, folder] : folders_) {
      if (!folder.engine.kept) continue;
      ArchivedClient client;
      client.folder = path;
      client.engine = std::move(*folder.engine.kept);
      if (folder.core.kept) client.core = std::move(*folder.core.kept);
      client.problems = std::move(folder.problems);
      Count(folder, client);
      for (const std::string& sub : folder.subfolders) {
        if (!IsSystemFolderName(sub)) continue;
        auto inner = folders_.find(path.empty() ? sub : path + "/" + sub);
        if (inner != folders_.end()) Count(inner->second, client);
      }
      contents_.clients.push_back(std::move(client));
    }
    std::sort(contents_.clients.begin(), contents_.clients.end(),
              [](const ArchivedClient& a, const ArchivedClient& b) {
                return Parts(a.folder) < Parts(b.folder);
              });
  }

 private:
  static void Count(const Folder& folder, ArchivedClient& client) {
    for (const auto& [number, count] : folder.ciphers) client.fileCiphers[number] += count;
    client.problems.insert(client.problems.end(), folder.unreadable.begin(), folder.unreadable.end());
  }

  void Library(ArchiveReader& reader, const ArchiveEntry& entry, const std::string& name,
               LibrarySlot& slot, Folder& folder) {
    if (!slot.seen.insert(name).second) {
      folder.problems.push_back("the archive holds two entries named " + Shown(name) +
                                " here; the first was read");
      return;
    }
    slot.match.Offer(name, &slot == &folder.engine ? kEngineFileName : kCoreFileName);
    if (slot.match.chosen != name) return;  // a better-spelt one was met before
    ArchivedLibrary library;
    library.name = name;
    if (entry.kind == ArchiveEntryKind::kSymbolicLink || entry.kind == ArchiveEntryKind::kHardLink) {
      library.readError = "is a link in the archive (to " + Shown(entry.linkTarget) +
                          "), not a library";
    } else if (entry.kind != ArchiveEntryKind::kFile) {
      library.readError = "is not a file in the archive";
    } else if (entry.encrypted) {
      library.readError = StatusWords(ArchiveStatus::kEncrypted, std::string());
    } else {
      const ArchiveStatus status =
          sink_ != nullptr ? Stream(reader, entry, library) : reader.ReadData(limit_, &library.bytes);
      if (status != ArchiveStatus::kOk) {
        library.bytes.clear();
        library.bytes.shrink_to_fit();
        library.readError = StatusWords(status, reader.message(), limit_);
      }
    }
    slot.kept = std::move(library);
  }

  // The library's bytes handed to the sink as they unpack.
  ArchiveStatus Stream(ArchiveReader& reader, const ArchiveEntry& entry, ArchivedLibrary& library) {
    const std::uint32_t number = sink_->Begin(entry.size);
    const ArchiveStatus status = reader.StreamData(limit_, sink_);
    sink_->End(status == ArchiveStatus::kOk);
    if (status == ArchiveStatus::kOk) library.streamed = number;
    return status;
  }

  void Head(ArchiveReader& reader, const ArchiveEntry& entry, Folder& folder) {
    if (entry.encrypted) {
      folder.unreadable.push_back("file cipher: " + Shown(entry.path) + ": " +
                                  StatusWords(ArchiveStatus::kEncrypted, std::string()));
      return;
    }
    const ArchiveStatus status = reader.ReadHead(kArchivedHeadSize, &head_);
    if (status != ArchiveStatus::kOk) {
      folder.unreadable.push_back("file cipher: " + Shown(entry.path) + ": " +
                                  StatusWords(status, reader.message()));
      return;
    }
    if (const std::optional<std::uint32_t> number = FileCipherNumber(head_.data(), head_.size())) {
      ++folder.ciphers[*number];
      return;
    }
    if (const std::optional<ArchiveFormat> format = ArchiveSignature(head_.data(), head_.size())) {
      contents_.problems.push_back(Shown(entry.path) + ": a " + ArchiveFormatName(*format) +
                                   " archive inside the archive; it is not opened");
    }
  }

  ArchiveContents& contents_;
  std::uint64_t limit_;
  LibraryBytesSink* sink_;
  std::map<std::string, Folder> folders_;
  std::vector<std::uint8_t> head_;
};

}  // namespace

namespace {

// What is wrong with the archive as a whole, as words after its path.
std::string OpenWords(ArchiveStatus status, const std::string& message) {
  switch (status) {
    case ArchiveStatus::kNotAnArchive:
      return NotReadWords(message);
    case ArchiveStatus::kEncrypted:
      return message + "; no password is ever asked for";
    case ArchiveStatus::kUnsupported:
      return "cannot be read: " + message;
    case ArchiveStatus::kDamaged:
      return "damaged or cut short: " + message;
    default:
      return "could not be read: " + message;
  }
}

}  // namespace

ArchiveContents ReadArchiveClients(const std::vector<ByteSource*>& volumes, std::uint64_t limit,
                                   LibraryBytesSink* sink) {
  ArchiveContents contents;
  ArchiveReader reader;
  const ArchiveStatus opened = reader.Open(volumes);
  if (opened != ArchiveStatus::kOk) {
    contents.problems.push_back(OpenWords(opened, reader.message()));
    return contents;
  }
  Reading reading(contents, limit, sink);
  ArchiveEntry entry;
  for (;;) {
    const ArchiveStatus next = reader.NextEntry(&entry);
    if (next == ArchiveStatus::kEnd) break;
    if (next != ArchiveStatus::kOk) {
      const std::string words = next == ArchiveStatus::kEncrypted
                                    ? reader.message() + "; no password is ever asked for"
                                : next == ArchiveStatus::kUnsupported
                                    ? "cannot be read further: " + reader.message()
                                : next == ArchiveStatus::kSourceFailed
                                    ? "could not be read: " + reader.message()
                                    : "damaged: " + reader.message();
      contents.problems.push_back(words + "; what came before is reported");
      break;
    }
    reading.Entry(reader, entry);
  }
  reading.Finish();
  return contents;
}

LibrarySource ArchivedLibrarySource(const ArchivedLibrary& library, BufferSource& bytes) {
  LibrarySource opened{library.name, nullptr, library.readError};
  if (library.readError.empty()) opened.bytes = &bytes;
  return opened;
}

ClientFacts ScanArchivedClient(const ArchivedClient& client) {
  BufferSource engineBytes(client.engine.bytes.data(), client.engine.bytes.size());
  const LibrarySource engine = ArchivedLibrarySource(client.engine, engineBytes);
  if (!client.core) return ScanUnpackedClient(engine, nullptr, client.fileCiphers, client.problems);
  BufferSource coreBytes(client.core->bytes.data(), client.core->bytes.size());
  const LibrarySource core = ArchivedLibrarySource(*client.core, coreBytes);
  return ScanUnpackedClient(engine, &core, client.fileCiphers, client.problems);
}

ArchivedPlace PlaceInArchive(const std::string& archive, const std::string& claimArchive,
                             const ArchivedClient& client) {
  const auto inside = [&client](const std::string& name) {
    return client.folder.empty() ? name : client.folder + "/" + name;
  };
  ArchivedPlace place;
  place.files.folder = archive + ": " + (client.folder.empty() ? "." : client.folder);
  place.files.engine = archive + ": " + inside(client.engine.name);
  if (client.core) place.files.core = archive + ": " + inside(client.core->name);
  place.files.archive = archive;
  const std::string name = FileNameOf(claimArchive);
  place.claimPath = claimArchive.substr(0, claimArchive.size() - name.size()) + ArchiveStem(name);
  if (!client.folder.empty()) place.claimPath += "/" + client.folder;
  place.engineName = client.engine.name;
  if (client.core) place.coreName = client.core->name;
  return place;
}

std::string NoClientInFolderOrArchives(std::size_t archives) {
  const std::string counted =
      archives == 1 ? std::string("archive") : std::to_string(archives) + " archives";
  return "no client in it (no Engine.dll, nor in the " + counted + " in it)";
}

std::string NotReadWords(const std::string& what) {
  return "not an archive or library this program reads: " + what;
}

}  // namespace l2bi
