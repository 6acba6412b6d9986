#include "support/reference_scan.h"

namespace l2bi {
namespace {

enum class Compare { kMatch, kMismatch, kFault };

Compare CompareGroup(const MemoryView& memory, std::uint32_t at, const std::uint8_t* want,
                     std::uint32_t size) {
  for (std::uint32_t b = 0; b < size; ++b) {
    if (!ReadU8(memory, at + b)) return Compare::kFault;
  }
  for (std::uint32_t b = 0; b < size; ++b) {
    if (*ReadU8(memory, at + b) != want[b]) return Compare::kMismatch;
  }
  return Compare::kMatch;
}

}  // namespace

std::optional<std::uint32_t> ReferenceFindPattern(const MemoryView& memory, std::uint32_t first,
                                                  std::uint32_t distance,
                                                  const std::uint8_t* pattern, std::uint32_t length) {
  if (first == 0 || pattern == nullptr || length == 0) return std::nullopt;
  for (std::uint64_t i = 0; i < distance && i + length <= std::uint64_t{distance} + 1; ++i) {
    const std::uint32_t at = first + static_cast<std::uint32_t>(i);
    bool matched = true;
    for (std::uint32_t j = 0; j < length && matched;) {
      const std::uint32_t group = length - j >= 4 ? 4 : length - j >= 2 ? 2 : 1;
      const Compare result = CompareGroup(memory, at + j, pattern + j, group);
      if (result == Compare::kFault) return std::nullopt;
      matched = result == Compare::kMatch;
      j += group;
    }
    if (matched) return at;
  }
  return std::nullopt;
}

}  // namespace l2bi
