// One scanning thread's tools, kept from one client to the next: a reader for each of the
// two library files, whose blocks are reused rather than allocated for every client.
#pragma once

#include <string>
#include <vector>

#include "client/client_facts.h"
#include "platform/library_file.h"

namespace l2bi {

class ScanWorker {
 public:
  // `hash`: also take the SHA-256 of each library, which reads every byte of both.
  explicit ScanWorker(bool hash = false) : hash_(hash) {}

  // Reads the client's two libraries (core none: there is none) and the heads of the files
  // in its system folder, and returns its facts. The names in problems are the files'
  // names without their folders.
  ClientFacts Scan(const ClientFiles& files);

  // One client found inside an archive: where it is, its facts, and the path whose names may
  // make a folder claim (the archive's folder, its name without its extensions, the folders
  // inside it).
  struct ArchivedScan {
    ClientFiles files;
    ClientFacts facts;
    std::string claimPath;
    std::string engineName;  // as the archive stores it
  };
  struct ArchiveScan {
    std::vector<ArchivedScan> clients;  // in the archive's search order
    std::vector<std::string> problems;  // the archive's own, each after its path
  };

  // Reads the archive whose volumes are `volumes` (the archive's own file first) in one pass
  // and scans each client in it from memory, as Scan scans one on disk. A client's place is
  // "ARCHIVE: FOLDER" ("." for the archive's top), its libraries "ARCHIVE: FOLDER/NAME".
  ArchiveScan ScanArchive(const std::vector<std::string>& volumes);

 private:
  bool hash_;
  LibraryFile engine_;
  LibraryFile core_;
};

}  // namespace l2bi
