#include "support/reference_scan.h"

#include <cstring>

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
                                                  const std::uint8_t* pattern, const char* mask) {
  if (first == 0 || pattern == nullptr || mask == nullptr) return std::nullopt;
  const std::uint64_t k = std::strlen(mask);
  for (std::uint64_t i = 0; i < distance && i + k <= std::uint64_t{distance} + 1; ++i) {
    const std::uint32_t at = first + static_cast<std::uint32_t>(i);
    const char* m = mask;
    std::uint32_t j = 0;
    bool matched = true;
    while (m[0] != '\0') {
      std::uint32_t group = 0;
      if (m[0] == 'x' && m[1] == 'x' && m[2] == 'x' && m[3] == 'x') {
        group = 4;
      } else if (m[0] == 'x' && m[1] == 'x') {
        group = 2;
      } else if (m[0] == 'x') {
        group = 1;
      }
      if (group == 0) {
        ++m;
        ++j;
        continue;
      }
      const Compare result = CompareGroup(memory, at + j, pattern + j, group);
      if (result == Compare::kFault) return std::nullopt;
      if (result == Compare::kMismatch) {
        matched = false;
        break;
      }
      m += group;
      j += group;
    }
    if (matched) return at;
  }
  return std::nullopt;
}

}  // namespace l2bi
