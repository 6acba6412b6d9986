// One entry of a PE image's data directory table (IMAGE_DATA_DIRECTORY): where a table
// lies in the loaded image and how many bytes it claims. Both are the file's own words;
// a reader checks them against the image before it relies on them.
#pragma once

#include <cstdint>

namespace l2bi {

struct DataDirectory {
  std::uint32_t rva = 0;   // VirtualAddress: from the image base; 0 when there is no table
  std::uint32_t size = 0;  // Size in bytes
};

}  // namespace l2bi
