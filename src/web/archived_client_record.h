// A client found inside an archive as it passes from the page's archive module, which reads
// the archive with libarchive, to its main module, which scans and answers it as it does a
// client given as files: everything the archive told of the client but its libraries' bytes,
// which the page's script hands over as it hands over files it read.
//
// The bytes (web/record_bytes.h): the folder, the engine's path, the core's path (may be
// absent), the archive's path, the claim's path and the libraries' two names, each a text;
// the reasons the archive gave no bytes for the engine and for the core, each a text ("" when
// it gave them); the cipher
// counts as a list of numbers, each cipher's number followed by its count, in ascending order
// of number; the problems as a list of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/client_facts.h"

namespace l2bi {

struct ArchivedClientRecord {
  ClientFiles files;  // `archive` always set
  std::string claimPath;
  // The libraries' file names as the archive stores them (ArchivedPlace); the core's "" when
  // there is none.
  std::string engineName;
  std::string coreName;
  // Why the archive gave no bytes for the library, as words after its name; "" when it gave
  // them (for the core, also when there is none).
  std::string engineError;
  std::string coreError;
  std::map<std::uint32_t, std::uint32_t> fileCiphers;
  std::vector<std::string> problems;  // the client's own, met in the archive
};

std::string ArchivedClientBytes(const ArchivedClientRecord& client);

// The client in the `size` bytes at `bytes`. False, with `client` untouched, when the bytes
// are not such a record, end early or go on after it.
bool ReadArchivedClient(const std::uint8_t* bytes, std::size_t size, ArchivedClientRecord* client);

}  // namespace l2bi
