// One scanning thread's tools, kept from one client to the next: a reader for each of the
// two library files, whose blocks are reused rather than allocated for every client.
#pragma once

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

 private:
  bool hash_;
  LibraryFile engine_;
  LibraryFile core_;
};

}  // namespace l2bi
