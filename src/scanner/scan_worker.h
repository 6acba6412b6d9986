// One scanning thread's tools, kept from one client to the next: a reader for each of the
// two library files, whose blocks are reused rather than allocated for every client.
#pragma once

#include "client/client_facts.h"
#include "platform/library_file.h"

namespace l2bi {

class ScanWorker {
 public:
  // Reads the client's two libraries (core none: there is none) and returns its facts. The
  // names in problems are the files' names without their folders.
  ClientFacts Scan(const ClientFiles& files);

 private:
  LibraryFile engine_;
  LibraryFile core_;
};

}  // namespace l2bi
