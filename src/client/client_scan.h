// One client's build facts read straight from its library files, without loading them:
// the same operations as the exe runs on the loaded libraries, over laid-out file views.
#pragma once

#include <string>

#include "client/client_facts.h"
#include "memory/byte_source.h"

namespace l2bi {

// One library as handed to the scan: a name for messages (usually the file name as found)
// and the source of its bytes, or, when it could not be opened, the reason.
struct LibrarySource {
  std::string name;
  ByteSource* bytes = nullptr;
  std::string openError;  // "cannot be opened: …", "is not a regular file"; set when bytes is null
};

// Scans a client whose engine library is `engine`; `core` is null when there is none (the
// facts then have no core part; the answer says what that means for the client). A
// library whose source fails or changes while it is read gives no facts at all, only that
// problem ("Core.dll changed while it was read"): nothing half-read is reported.
ClientFacts ScanClient(const LibrarySource& engine, const LibrarySource* core);

}  // namespace l2bi
