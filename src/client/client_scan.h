// One client's build facts read straight from its library files, without loading them:
// the same operations as the exe runs on the loaded libraries, over laid-out file views.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// True when the scan read `library`'s bytes: it was opened, holds at least one byte, and did
// not fail or change while it was read. Only such a library is given a SHA-256, by the scanner
// and by the page alike, so that a library that was not read never has one.
bool LibraryWasRead(const LibrarySource& library);

// Scans a client whose engine library is `engine`; `core` is null when there is none (the
// facts then have no core part; the answer says what that means for the client). A
// library whose source fails or changes while it is read gives no facts at all, only that
// problem ("Core.dll changed while it was read"): nothing half-read is reported.
ClientFacts ScanClient(const LibrarySource& engine, const LibrarySource* core);

// Scans a client whose folder was read elsewhere (inside an archive) as ScanClient scans its
// libraries, and adds what that folder gave: the cipher marks counted at the heads of its
// other files, and the problems met there, each a problem of the client after the
// libraries' own. The scanner and the page both make an archived client's facts here.
ClientFacts ScanUnpackedClient(const LibrarySource& engine, const LibrarySource* core,
                               const std::map<std::uint32_t, std::uint32_t>& fileCiphers,
                               const std::vector<std::string>& folderProblems);

}  // namespace l2bi
