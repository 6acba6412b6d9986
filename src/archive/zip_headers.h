// Where a zip's entries begin, as its central directory says: for a reader of the archive's
// bytes that fetches the entries' local headers ahead, several in one go, where each fetch
// costs far more than its bytes (the page asking the browser). Nothing is decided from it:
// libarchive reads and checks every header itself, and a directory that lies only costs a
// fetch that was not needed.
#pragma once

#include <cstdint>
#include <vector>

#include "memory/byte_source.h"

namespace l2bi {

// The most entries planned ahead: a directory of more is not followed (its offsets would
// cost 8 bytes each of memory, for a plan).
constexpr std::uint64_t kMostPlannedZipEntries = 1'000'000;

// The offsets of the local headers of the zip whose bytes `source` holds, in increasing
// order without repeats, read from its end-of-central-directory record (the zip64 one where
// the classic one says so) and its central directory. Empty when the bytes end in no such
// record, when the directory does not lie whole inside the file or one of its records is not
// where the last one ended, when an offset lies past the end, when it has more than
// kMostPlannedZipEntries entries, or when a read fails.
std::vector<std::uint64_t> ZipLocalHeaderOffsets(ByteSource& source);

}  // namespace l2bi
