// Byte pattern search over a range of memory: the build path's last component in the core
// library's image.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "memory/memory_view.h"

namespace l2bi {

// The build path's last component, "\UnTemplate.h", with its terminating zero byte: a
// match is always the tail of a zero-terminated string.
constexpr std::uint8_t kBuildPathPattern[] = {0x5C, 0x55, 0x6E, 0x54, 0x65, 0x6D, 0x70,
                                              0x6C, 0x61, 0x74, 0x65, 0x2E, 0x68, 0x00};
constexpr std::uint32_t kBuildPathLength = sizeof kBuildPathPattern;

// Searches the range that starts at `first` and holds `distance` + 1 bytes for the first
// place where the `length` bytes of `pattern` stand. Start offsets run from 0 while they are
// below `distance` and the whole pattern lies in the range.
//
// Returns the match's address; none for a `first` of 0, a null or empty pattern, no match,
// or a compared byte that cannot be read. The comparisons at each offset go by groups of 4,
// 2 and 1 bytes, and a group that cannot be read ends the search with none: the result is
// always that of a byte-by-byte scan in that order that stops at its first unreadable
// group.
std::optional<std::uint32_t> FindPattern(const MemoryView& memory, std::uint32_t first,
                                         std::uint32_t distance, const std::uint8_t* pattern,
                                         std::uint32_t length);

// The vector instructions FindPattern's candidate filter can use. It takes the widest that
// both the build and the processor it runs on have; the result never depends on the choice.
enum class SearchVectors { kNone, kSse2, kAvx2 };

// The filters this build can run on this processor, narrowest first; kNone is always there.
std::vector<SearchVectors> AvailableSearchVectors();

// FindPattern with the filter `vectors`, which must be one of AvailableSearchVectors(): for
// tests that hold every filter to the same results on one machine.
std::optional<std::uint32_t> FindPatternWith(SearchVectors vectors, const MemoryView& memory,
                                             std::uint32_t first, std::uint32_t distance,
                                             const std::uint8_t* pattern, std::uint32_t length);

}  // namespace l2bi
