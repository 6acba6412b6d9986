// Finding clients on disk: a PATH argument is an engine library or a folder that is
// searched, all the way down, for client folders.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client_facts.h"

namespace l2bi {

class FolderWalk;
struct FolderListing;

// A client as the search found it, with what the search could not settle about it; or an
// archive to be read for the clients inside it.
struct FoundClient {
  ClientFiles files;  // for an archive, its path as `folder`
  // For an archive, the files of its volumes in order (one for a single file); empty for a
  // client on disk.
  std::vector<std::string> archiveVolumes;
  // Sentences for the client's own problems, beside what the scan of its files finds: its
  // folder could not be listed, so a core library named in another case was not seen.
  std::vector<std::string> problems;
};

struct ClientSearch {
  // False only when the argument names nothing at all; `problems` then says so.
  bool exists = true;
  // Why it holds no client, when the scan finds none: "no client in it (no Engine.dll)",
  // or what the search knows better.
  std::string noClientReason;
  // The clients found, ordered by folder path (component by component, in byte order).
  std::vector<FoundClient> clients;
  // One line per path that could not be examined, "PATH: reason", in the order met: the
  // argument itself, a folder that cannot be read, an entry whose kind cannot be asked, a
  // client too deep to be opened. The search went on past each of them. A search with
  // problems may have missed clients.
  std::vector<std::string> problems;
};

// What FindClients below finds, one thing at a time, in the order it returns them: each
// client as soon as its folder is listed, each problem as it is met, so that a caller can
// scan the first clients of a large archive while the search goes on.
class ClientFinder {
 public:
  // `archives`: a folder search also finds the archives it meets (-z); an archive named as
  // the argument itself is always found.
  ClientFinder(const std::string& argument, bool archives);
  ~ClientFinder();
  ClientFinder(const ClientFinder&) = delete;
  ClientFinder& operator=(const ClientFinder&) = delete;

  // The next thing found: true with `client` set, or with `client` none and `problem` set
  // (a line as in ClientSearch::problems); false when the search is over.
  bool Next(std::optional<FoundClient>* client, std::string* problem);

  // As in ClientSearch; final once Next returned false.
  bool Exists() const { return exists_; }
  std::size_t ProblemsMet() const { return problems_; }
  // Why the argument holds no client, when no client is found in it or in its archives:
  // "no client in it (no Engine.dll)", "no client in it (no Engine.dll, nor in the 2
  // archives in it)", or what the search knows better ("not an archive or library this
  // program reads: it begins …").
  std::string NoClientReason() const;

 private:
  // Takes in the argument when it names a file.
  void ExamineFile(const std::string& file);
  // Takes in one listed folder of the walk.
  void Examine(const std::string& folder, const FolderListing& listing);
  void Problem(std::string line);

  std::unique_ptr<FolderWalk> walk_;  // none when the argument is no folder, or the walk ended
  std::deque<std::string> waiting_;   // problems met and not yet returned, in order
  std::optional<FoundClient> found_;  // returned after the problems waiting before it
  std::deque<FoundClient> archivesMet_;  // in the folder last examined, after its client
  bool archives_ = false;
  bool exists_ = true;
  std::size_t archivesFound_ = 0;
  bool archiveNamed_ = false;  // the argument is itself an archive
  std::size_t problems_ = 0;
  std::string noClient_;
};

// `argument` as given on the command line (UTF-8 on Windows). A file (or a link to one)
// named Core.dll in any case names the client whose engine lies beside it; a file that
// libarchive takes for an archive (ArchiveReader::Recognise: every format it reads, a
// self-extracting .exe too, unless the file is named Engine.dll or Core.dll) is that archive,
// with the further volumes of a multi-volume set that lie beside it, and a later volume named
// alone is a problem, as is a part of a split zip (x.zip with x.z01, …: libarchive reads
// none whole); any other Windows library ("MZ" at its start) or unreadable file is a client's
// engine library, whatever its name, with the core library looked for beside it; a readable
// file that is neither holds no client, and NoClientReason says what it is instead. With
// `archives`, a folder search also finds every archive it meets by the same decision, after
// the client of the same folder, if any, and names each split zip once as a problem;
// each archive counts among the clients found. A folder (or a link to one, when it is the argument itself) is searched: every folder
// below it, itself included, that holds a non-folder entry named Engine.dll in any mix of
// case is a client, its core library the entry named Core.dll in any case (spelt exactly so,
// or else the first in byte order). Links to folders inside the search are not followed, so
// the search always ends. Paths in the result begin with `argument` as given.
ClientSearch FindClients(const std::string& argument, bool archives);

}  // namespace l2bi
