// Everything an archive holds, read through ArchiveReader as a caller would: for the tests'
// expectations in one place.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "support/bytes.h"

namespace l2bi {

struct ReadEntry {
  ArchiveEntry entry;
  ArchiveStatus data = ArchiveStatus::kOk;  // how its data read (files only)
  std::string message;                      // why it did not
  Bytes bytes;
};

struct ReadResult {
  ArchiveStatus open = ArchiveStatus::kOk;
  // How the entries ended: kEnd, or the failure of the header that could not be read, or of
  // the first entry whose data could not be read (the reading stops there).
  ArchiveStatus last = ArchiveStatus::kEnd;
  std::string message;  // the reader's message for `open` or `last`
  std::vector<ReadEntry> entries;
  std::string format;
  std::vector<std::string> filters;
  std::uint64_t unpacked = 0;

  // The entry named `path`; null when there is none.
  const ReadEntry* Find(const std::string& path) const;
};

// Opens `volumes` (in order) and reads every entry, the data of each file whole up to
// `limit`. With a `block` size, each volume hands out its bytes no further than the end of
// the block a read starts in, as a file read block by block does.
ReadResult ReadAll(const std::vector<Bytes>& volumes, std::uint64_t limit = kMaxArchiveEntrySize,
                   std::uint32_t block = 0);

// A status by name, for messages, and for GoogleTest's.
const char* StatusName(ArchiveStatus status);
inline void PrintTo(ArchiveStatus status, std::ostream* out) { *out << StatusName(status); }

}  // namespace l2bi
