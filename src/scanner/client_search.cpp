#include "scanner/client_search.h"

#include <algorithm>
#include <utility>

#include "archive/archive_reader.h"
#include "archive/archive_volumes.h"
#include "client/archive_clients.h"
#include "client/game_libraries.h"
#include "image/pe_headers.h"
#include "platform/folder_walk.h"
#include "platform/library_file.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

std::string ReadProblem(const std::string& path, const std::string& reason) {
  return path + ": cannot be read: " + reason;
}

// The client in `folder` (as shown: empty for the current folder) whose engine is
// `engine`, its core chosen among the folder's files.
FoundClient ClientIn(const std::string& folder, const std::string& engine,
                     const FolderListing& listing) {
  FoundClient client;
  client.files.folder = folder.empty() ? std::string(".") : folder;
  client.files.engine = engine;
  LibraryNameMatch core;
  for (const std::string& name : listing.files) core.Offer(name, kCoreFileName);
  // An entry whose kind could not be asked may still be the core: opening it says why not.
  for (const EntryProblem& entry : listing.unexamined) core.Offer(entry.name, kCoreFileName);
  if (!listing.error.empty() && core.chosen != kCoreFileName) {
    // A folder that may be entered but not listed (execute permission alone) still answers
    // for a name spelt exactly, and that spelling is the one a listing would choose. When
    // even that cannot be asked, the name is still taken: opening it will say why it fails.
    std::string reason;
    if (EntryExists(JoinPath(folder, kCoreFileName), &reason) || !reason.empty()) {
      core.chosen = kCoreFileName;
    } else {
      client.problems.push_back(std::string("the folder cannot be listed (") + listing.error +
                                "), so a " + kCoreFileName +
                                " named in another case would not be seen");
    }
  }
  if (!core.chosen.empty()) client.files.core = JoinPath(folder, core.chosen);
  return client;
}

// What a file is, by its bytes.
enum class FileHead {
  kLibrary,   // "MZ" and no archive, or a file that cannot be read: the scan will say why
  kArchive,   // libarchive takes it for an archive (a self-extracting one too)
  kNeither,   // readable, and neither
};

// `path`'s kind, and for kNeither in `what` what it is instead. A file named as a client's
// library is one whatever libarchive makes of it: an engine may carry an archive inside it.
FileHead ReadFileHead(const std::string& path, std::string* what) {
  LibraryFile file;
  std::string error;
  if (!file.Open(path, &error)) return FileHead::kLibrary;
  std::uint8_t head[2];
  const std::size_t size = ReadFully(file, 0, head, sizeof head);
  if (size < sizeof head && !file.failure().empty()) return FileHead::kLibrary;
  const bool mz = StartsWithDosSignature(head, size);
  const std::string name = FileNameOf(path);
  if (mz && IsClientLibraryName(name)) {
    return FileHead::kLibrary;
  }
  ArchiveReader reader;
  switch (reader.Recognise({&file})) {
    case ArchiveStatus::kOk:
    case ArchiveStatus::kUnsupported:  // named when it is read
    case ArchiveStatus::kDamaged:      // a compressed stream cut short: said when it is read
      return FileHead::kArchive;
    case ArchiveStatus::kNotAnArchive:
      if (mz) return FileHead::kLibrary;
      *what = reader.message();
      return FileHead::kNeither;
    default:
      return FileHead::kLibrary;  // the file could not be read: the scan says why
  }
}

// A split zip's parts: libarchive reads none of them as the whole. The sentence for `path`
// when it is one of them, none otherwise.
std::optional<std::string> SplitZipPart(const std::string& path) {
  std::string reason;
  const auto exists = [&reason](const std::string& file) {
    return WhatIsPath(file, &reason) == PathKind::kOther;
  };
  if (const std::optional<std::string> first = SplitZipFirstPart(path)) {
    if (!exists(*first)) return std::nullopt;
    return std::string("a split zip, whose other parts are ") + FileNameOf(*first) +
           " and on: join the parts with `zip -s 0`, then name the joined zip";
  }
  for (const std::string& last : SplitZipLastParts(path)) {
    if (exists(last)) {
      return "a part of the split zip " + FileNameOf(last) +
             ": join the parts with `zip -s 0`, then name the joined zip";
    }
  }
  return std::nullopt;
}

// The archive at `path` and the further volumes of its set that exist beside it, in order.
FoundClient ArchiveAt(const std::string& path) {
  FoundClient archive;
  archive.files.folder = path;
  archive.archiveVolumes.push_back(path);
  std::string volume = path;
  for (;;) {
    const std::optional<std::string> next = NextVolumeName(volume);
    std::string reason;
    if (!next || WhatIsPath(*next, &reason) != PathKind::kOther) break;
    archive.archiveVolumes.push_back(*next);
    volume = *next;
  }
  return archive;
}

}  // namespace

ClientFinder::ClientFinder(const std::string& argument, bool archives) : archives_(archives) {
  std::string reason;
  // An empty argument names nothing (Windows would take it for the current folder).
  switch (argument.empty() ? PathKind::kMissing : WhatIsPath(argument, &reason)) {
    case PathKind::kMissing:
      exists_ = false;
      Problem(argument + ": no such file or folder");
      break;
    case PathKind::kUnreadable:
      Problem(ReadProblem(argument, reason));
      break;
    case PathKind::kFolder:
      walk_ = std::make_unique<FolderWalk>(argument);
      break;
    case PathKind::kOther:
      ExamineFile(argument);
      break;
  }
}

ClientFinder::~ClientFinder() = default;

bool ClientFinder::Next(std::optional<FoundClient>* client, std::string* problem) {
  for (;;) {
    if (!waiting_.empty()) {
      client->reset();
      *problem = std::move(waiting_.front());
      waiting_.pop_front();
      return true;
    }
    if (found_) {
      *client = std::move(found_);
      found_.reset();
      return true;
    }
    if (!archivesMet_.empty()) {
      *client = std::move(archivesMet_.front());
      archivesMet_.pop_front();
      return true;
    }
    if (!walk_) return false;
    std::string folder;
    FolderListing listing;
    if (!walk_->Next(&folder, &listing)) {
      walk_.reset();
      return false;
    }
    Examine(folder, listing);
  }
}

void ClientFinder::ExamineFile(const std::string& file) {
  const std::string folder = FolderOfPath(file);
  if (IsLibraryName(FileNameOf(file), kCoreFileName)) {
    // A core library names the client whose engine lies beside it.
    const FolderListing listing = ListFolder(folder.empty() ? "." : folder);
    LibraryNameMatch engine;
    for (const std::string& name : listing.files) engine.Offer(name, kEngineFileName);
    for (const EntryProblem& entry : listing.unexamined) engine.Offer(entry.name, kEngineFileName);
    if (engine.chosen.empty()) {
      noClient_ = "no Engine.dll beside it";
      return;
    }
    found_ = ClientIn(folder, JoinPath(folder, engine.chosen), listing);
    found_->files.core = file;  // the one named, whatever its case
    return;
  }
  if (const std::optional<std::string> split = SplitZipPart(file)) {
    Problem(file + ": " + *split);
    return;
  }
  std::string what;
  switch (ReadFileHead(file, &what)) {
    case FileHead::kArchive:
      if (IsLaterVolumeName(FileNameOf(file))) {
        Problem(file + ": a later volume of a multi-volume archive; name its first volume");
        return;
      }
      found_ = ArchiveAt(file);
      archiveNamed_ = true;
      ++archivesFound_;
      return;
    case FileHead::kNeither:
      if (IsLaterVolumeName(FileNameOf(file))) {
        Problem(file + ": a later volume of a multi-volume archive; name its first volume");
      } else {
        noClient_ = NotReadWords(what);
      }
      return;
    case FileHead::kLibrary:
      break;
  }
  found_ = ClientIn(folder, file, ListFolder(folder.empty() ? "." : folder));
}

void ClientFinder::Problem(std::string line) {
  waiting_.push_back(std::move(line));
  ++problems_;
}

void ClientFinder::Examine(const std::string& folder, const FolderListing& listing) {
  if (!listing.error.empty()) Problem(ReadProblem(folder, listing.error));
  for (const EntryProblem& entry : listing.unexamined) {
    Problem(JoinPath(folder, entry.name) + ": cannot be examined: " + entry.reason);
  }
  if (archives_) {
    // Archives by their content, whatever their names; a later volume is read with its first.
    for (const std::string& name : listing.files) {
      if (IsClientLibraryName(name)) continue;
      const std::string path = JoinPath(folder, name);
      if (const std::optional<std::string> split = SplitZipPart(path)) {
        // Said once, for the part that holds the directory; the others go with it.
        if (SplitZipFirstPart(path)) Problem(path + ": " + *split);
        continue;
      }
      std::string what;
      if (IsLaterVolumeName(name) || ReadFileHead(path, &what) != FileHead::kArchive) continue;
      archivesMet_.push_back(ArchiveAt(path));
      ++archivesFound_;
    }
    // In byte order of their names, as the walk orders folders.
    std::sort(archivesMet_.begin(), archivesMet_.end(),
              [](const FoundClient& a, const FoundClient& b) { return a.files.folder < b.files.folder; });
  }
  LibraryNameMatch engine;
  for (const std::string& name : listing.files) engine.Offer(name, kEngineFileName);
  for (const EntryProblem& entry : listing.unexamined) engine.Offer(entry.name, kEngineFileName);
  if (engine.chosen.empty()) return;
  const std::string enginePath = JoinPath(folder, engine.chosen);
  // The walk reaches folders deeper than a path the system opens; the scan opens the
  // libraries by path. (The core's path is never the longer: its name is shorter.)
  if (!PathCanBeOpened(enginePath)) {
    Problem(enginePath + ": cannot be opened: its path is longer than the system allows");
    return;
  }
  found_ = ClientIn(folder, enginePath, listing);
}

std::string ClientFinder::NoClientReason() const {
  if (!noClient_.empty()) return noClient_;
  if (archivesFound_ == 0 || archiveNamed_) return kNoClientInArchive;
  return NoClientInFolderOrArchives(archivesFound_);
}

ClientSearch FindClients(const std::string& argument, bool archives) {
  ClientFinder finder(argument, archives);
  ClientSearch search;
  std::optional<FoundClient> client;
  std::string problem;
  while (finder.Next(&client, &problem)) {
    if (client) {
      search.clients.push_back(std::move(*client));
    } else {
      search.problems.push_back(std::move(problem));
    }
  }
  search.exists = finder.Exists();
  search.noClientReason = finder.NoClientReason();
  return search;
}

}  // namespace l2bi

