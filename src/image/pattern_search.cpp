#include "image/pattern_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace l2bi {
namespace {

bool IsMasked(char m) { return m == 'x'; }

// A pattern with its mask, prepared once per search.
class MaskedPattern {
 public:
  MaskedPattern(const std::uint8_t* pattern, const char* mask)
      : pattern_(pattern), mask_(mask), length_(static_cast<std::uint32_t>(std::strlen(mask))) {
    for (std::uint32_t j = 0; j < length_; ++j) {
      if (IsMasked(mask[j])) masked_.push_back(j);
    }
  }

  std::uint32_t length() const { return length_; }

  // The comparison at one offset read through `memory`, in groups of 4, 2 and 1 masked
  // bytes as the mask allows. Each group is one read: a group that cannot be read ends
  // the comparison as a fault, even when an earlier byte of it would have differed.
  enum class Outcome { kMatch, kMismatch, kFault };
  Outcome CompareAt(const MemoryView& memory, std::uint32_t address) const {
    std::uint32_t j = 0;
    while (j < length_) {
      std::uint32_t group = 1;
      if (IsMasked(mask_[j]) && j + 1 < length_ && IsMasked(mask_[j + 1])) {
        group = (j + 3 < length_ && IsMasked(mask_[j + 2]) && IsMasked(mask_[j + 3])) ? 4 : 2;
      }
      if (IsMasked(mask_[j])) {
        std::uint8_t bytes[4];
        if (!ReadBytes(memory, address + j, group, bytes)) return Outcome::kFault;
        if (std::memcmp(bytes, pattern_ + j, group) != 0) return Outcome::kMismatch;
      }
      j += group;
    }
    return Outcome::kMatch;
  }

  // The first of `count` window starts in `block` where the masked bytes match; every
  // window lies wholly inside the block, so nothing here can fault. Returns `count` when
  // there is none.
  std::uint32_t FindInBlock(const std::uint8_t* block, std::uint32_t count) const {
    if (masked_.empty()) return 0;
    const std::uint32_t firstFixed = masked_.front();
    const std::uint32_t lastFixed = masked_.back();
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Candidate filter: the first and last fixed bytes compared at 16 window starts at
    // once; only the starts where both agree get the full comparison.
    const __m128i wantFirst = _mm_set1_epi8(static_cast<char>(pattern_[firstFixed]));
    const __m128i wantLast = _mm_set1_epi8(static_cast<char>(pattern_[lastFixed]));
    for (; count - i >= 16; i += 16) {
      const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + firstFixed));
      const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + lastFixed));
      unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(atFirst, wantFirst), _mm_cmpeq_epi8(atLast, wantLast))));
      while (candidates != 0) {
        const std::uint32_t at = i + static_cast<std::uint32_t>(__builtin_ctz(candidates));
        if (MatchesAt(block + at)) return at;
        candidates &= candidates - 1;
      }
    }
#endif
    for (; i < count; ++i) {
      if (block[i + firstFixed] == pattern_[firstFixed] && MatchesAt(block + i)) return i;
    }
    return count;
  }

 private:
  bool MatchesAt(const std::uint8_t* window) const {
    for (const std::uint32_t j : masked_) {
      if (window[j] != pattern_[j]) return false;
    }
    return true;
  }

  const std::uint8_t* pattern_;
  const char* mask_;
  std::uint32_t length_;
  std::vector<std::uint32_t> masked_;  // the positions under an 'x', ascending
};

}  // namespace

std::optional<std::uint32_t> FindPattern(const MemoryView& memory, std::uint32_t first,
                                         std::uint32_t distance, const std::uint8_t* pattern,
                                         const char* mask) {
  if (first == 0 || pattern == nullptr || mask == nullptr) return std::nullopt;
  const MaskedPattern masked(pattern, mask);
  const std::uint64_t length = masked.length();

  // Start offsets below `distance` whose window ends at or before the range's last byte.
  const std::uint64_t rangeSize = std::uint64_t{distance} + 1;
  if (length > rangeSize) return std::nullopt;
  const std::uint64_t offsets = std::min<std::uint64_t>(distance, rangeSize - length + 1);

  std::uint64_t i = 0;
  while (i < offsets) {
    const std::uint32_t address = first + static_cast<std::uint32_t>(i);  // wraps modulo 2^32
    const ByteSpan span = memory.Readable(address);
    if (span.size >= length && length > 0) {
      // Windows wholly inside this readable block are searched straight in memory.
      const std::uint64_t inBlock = std::min<std::uint64_t>(span.size - length + 1, offsets - i);
      const std::uint32_t count = static_cast<std::uint32_t>(inBlock);
      const std::uint32_t at = masked.FindInBlock(span.data, count);
      if (at < count) return address + at;
      i += count;
    } else {
      // A window that crosses the end of a block, or starts where nothing is readable:
      // the comparison goes through the memory view and may fault.
      switch (masked.CompareAt(memory, address)) {
        case MaskedPattern::Outcome::kMatch: return address;
        case MaskedPattern::Outcome::kFault: return std::nullopt;
        case MaskedPattern::Outcome::kMismatch: ++i; break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace l2bi
