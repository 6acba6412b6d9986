// An independent, deliberately plain pattern search to check the fast one against.
#pragma once

#include <cstdint>
#include <optional>

#include "memory/memory_view.h"

namespace l2bi {

// Tries each start offset in turn and compares the pattern's bytes in groups of 4, 2 and
// 1, every byte one read through `memory`; the first group with a byte that cannot be read
// ends the search with none. None for a null or empty pattern.
std::optional<std::uint32_t> ReferenceFindPattern(const MemoryView& memory, std::uint32_t first,
                                                  std::uint32_t distance,
                                                  const std::uint8_t* pattern, std::uint32_t length);

}  // namespace l2bi
