// An independent, deliberately plain masked search to check the fast one against.
#pragma once

#include <cstdint>
#include <optional>

#include "memory/memory_view.h"

namespace l2bi {

// Tries each start offset in turn and compares the masked bytes in groups of 4, 2 and 1,
// every group one read through `memory`; the first group that cannot be read ends the
// search with none.
std::optional<std::uint32_t> ReferenceFindPattern(const MemoryView& memory, std::uint32_t first,
                                                  std::uint32_t distance,
                                                  const std::uint8_t* pattern, const char* mask);

}  // namespace l2bi
