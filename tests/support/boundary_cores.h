// Core libraries of a realistic size (3 MiB of data) with the build path placed where a
// reader that goes through a file a block at a time is most likely to lose it: each side of
// a 64 KiB block's edge and across it, at the first and last bytes of a section's raw data
// and of the file, in sections whose raw data is smaller or larger than their VirtualSize.
// The front ends are given these same files and must read the same path from each, or
// none where the loader would not map the path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

struct BoundaryCore {
  std::string name;                      // a folder name: lower case letters, digits and '_'
  Bytes bytes;                           // the Core.dll file
  std::optional<std::string> buildPath;  // what every front end must read; none: no path
};

// The block size the cases are placed around: that of the page's reads and of the scanner's.
constexpr std::uint32_t kBoundaryBlock = 64 * 1024;

// Every case, in a fixed order; the same bytes on every call.
std::vector<BoundaryCore> BoundaryCores();

}  // namespace l2bi
