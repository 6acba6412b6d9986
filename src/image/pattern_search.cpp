#include "image/pattern_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC and clang can build an AVX2 filter into any x86 build and pick it at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define L2BI_AVX2_FILTER 1
#include <immintrin.h>
#endif

namespace l2bi {
namespace {

// How common a byte is in a Windows library, higher for more common: a coarse order of
// the bytes that dominate machine code (zero, padding, the frequent opcodes and ModRM
// bytes), then letters by their frequency in English, then digits and punctuation, then
// capitals, then the rest, which code holds no more often than chance.
int Commonness(std::uint8_t b) {
  static const std::uint8_t kCodeBytes[] = {
      0x00, 0xFF, 0xCC, 0x8B, 0x89, 0xE8, 0x55, 0x8D, 0x83, 0x45, 0xEC, 0x5D, 0xC3,
      0x50, 0x56, 0x57, 0x5E, 0x5F, 0x74, 0x75, 0x6A, 0x68, 0x0F, 0x84, 0x85, 0xC0,
      0x33, 0x24, 0x44, 0x4C, 0x01, 0x04, 0x08, 0x10, 0x20, 0x90};
  static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz";
  const std::uint8_t* code = std::find(std::begin(kCodeBytes), std::end(kCodeBytes), b);
  if (code != std::end(kCodeBytes)) return 300 - static_cast<int>(code - kCodeBytes);
  if (b >= 'a' && b <= 'z') {
    return 200 - 3 * static_cast<int>(std::strchr(kLetters, b) - kLetters);
  }
  if ((b >= '0' && b <= '9') || (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) ||
      (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E)) {
    return 120;
  }
  if (b >= 'A' && b <= 'Z') return 90;
  return 60;
}

// A pattern of at least one byte, prepared once per search.
class Pattern {
 public:
  Pattern(const std::uint8_t* pattern, std::uint32_t length) : pattern_(pattern), length_(length) {
    // The filter looks for the two rarest bytes (one, twice, when there is only one): where
    // they sit together, the window is a candidate for the full comparison.
    std::vector<std::uint32_t> byRarity(length_);
    for (std::uint32_t j = 0; j < length_; ++j) byRarity[j] = j;
    std::stable_sort(byRarity.begin(), byRarity.end(), [this](std::uint32_t a, std::uint32_t b) {
      return Commonness(pattern_[a]) < Commonness(pattern_[b]);
    });
    rare1_ = byRarity[0];
    rare2_ = byRarity.size() > 1 ? byRarity[1] : byRarity[0];
    allZero_ = std::all_of(pattern_, pattern_ + length_, [](std::uint8_t b) { return b == 0; });
  }

  std::uint32_t length() const { return length_; }
  // Whether a window of zeros holds the pattern.
  bool allZero() const { return allZero_; }
  // The positions of the two filter bytes in a window, and their values.
  std::uint32_t rare1() const { return rare1_; }
  std::uint32_t rare2() const { return rare2_; }
  std::uint8_t rareByte1() const { return pattern_[rare1_]; }
  std::uint8_t rareByte2() const { return pattern_[rare2_]; }

  // The comparison at one offset read through `memory`, in groups of 4, 2 and 1 bytes.
  // Each group is one read: a group that cannot be read ends the comparison as a fault,
  // even when an earlier byte of it would have differed.
  enum class Outcome { kMatch, kMismatch, kFault };
  Outcome CompareAt(const MemoryView& memory, std::uint32_t address) const {
    std::uint32_t j = 0;
    while (j < length_) {
      const std::uint32_t left = length_ - j;
      const std::uint32_t group = left >= 4 ? 4 : left >= 2 ? 2 : 1;
      std::uint8_t bytes[4];
      if (!ReadBytes(memory, address + j, group, bytes)) return Outcome::kFault;
      if (std::memcmp(bytes, pattern_ + j, group) != 0) return Outcome::kMismatch;
      j += group;
    }
    return Outcome::kMatch;
  }

  // True when the window holds the pattern; the window lies in readable bytes.
  bool MatchesAt(const std::uint8_t* window) const {
    return std::memcmp(window, pattern_, length_) == 0;
  }

 private:
  const std::uint8_t* pattern_;
  std::uint32_t length_;
  std::uint32_t rare1_ = 0;
  std::uint32_t rare2_ = 0;
  bool allZero_ = false;
};

#if defined(__SSE2__) || defined(L2BI_AVX2_FILTER)
// The candidates of one filter step are bits, lowest first, of window starts from `i`:
// true, with `i` moved to the match, when one of them is a full match.
bool FirstFullMatch(const Pattern& pattern, const std::uint8_t* block, std::uint64_t candidates,
                    std::uint32_t& i) {
  while (candidates != 0) {
    const std::uint32_t at = i + static_cast<std::uint32_t>(__builtin_ctzll(candidates));
    if (pattern.MatchesAt(block + at)) {
      i = at;
      return true;
    }
    candidates &= candidates - 1;
  }
  return false;
}
#endif

// Each filter below tries the window starts from `next` on, in steps of its width while a
// whole step lies below `count`, and leaves `next` at the first start it did not try, or at
// the match when it returns true. Every load reads bytes of windows that lie wholly inside
// the block.

#if defined(__SSE2__)
// One byte a window start, of 16 starts: all ones where both filter bytes are in place.
__m128i CandidatesSse2(const std::uint8_t* at1, const std::uint8_t* at2, __m128i want1, __m128i want2) {
  const __m128i byte1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at1));
  const __m128i byte2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at2));
  return _mm_and_si128(_mm_cmpeq_epi8(byte1, want1), _mm_cmpeq_epi8(byte2, want2));
}

bool FilterSse2(const Pattern& pattern, const std::uint8_t* block, std::uint32_t count,
                std::uint32_t& next) {
  const __m128i want1 = _mm_set1_epi8(static_cast<char>(pattern.rareByte1()));
  const __m128i want2 = _mm_set1_epi8(static_cast<char>(pattern.rareByte2()));
  const std::uint8_t* at1 = block + pattern.rare1();
  const std::uint8_t* at2 = block + pattern.rare2();
  std::uint32_t i = next;  // a local, so that the loop keeps it in a register
  for (; count - i >= 32; i += 32) {
    const __m128i low = CandidatesSse2(at1 + i, at2 + i, want1, want2);
    const __m128i high = CandidatesSse2(at1 + i + 16, at2 + i + 16, want1, want2);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
    const std::uint64_t candidates = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                                     static_cast<std::uint64_t>(_mm_movemask_epi8(high)) << 16;
    if (FirstFullMatch(pattern, block, candidates, i)) {
      next = i;
      return true;
    }
  }
  next = i;
  return false;
}
#endif

#if defined(L2BI_AVX2_FILTER)
// One byte a window start, of 32 starts: all ones where both filter bytes are in place.
__attribute__((target("avx2"))) __m256i CandidatesAvx2(const std::uint8_t* at1, const std::uint8_t* at2,
                                                       __m256i want1, __m256i want2) {
  const __m256i byte1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at1));
  const __m256i byte2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at2));
  return _mm256_and_si256(_mm256_cmpeq_epi8(byte1, want1), _mm256_cmpeq_epi8(byte2, want2));
}

__attribute__((target("avx2"))) bool FilterAvx2(const Pattern& pattern, const std::uint8_t* block,
                                                std::uint32_t count, std::uint32_t& next) {
  const __m256i want1 = _mm256_set1_epi8(static_cast<char>(pattern.rareByte1()));
  const __m256i want2 = _mm256_set1_epi8(static_cast<char>(pattern.rareByte2()));
  const std::uint8_t* at1 = block + pattern.rare1();
  const std::uint8_t* at2 = block + pattern.rare2();
  const auto bits = [](__m256i candidates) __attribute__((target("avx2"))) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(candidates)));
  };
  // 128 starts a step, the width at which the loop keeps up with memchr; then 32 a step.
  std::uint32_t i = next;  // a local, so that the loop keeps it in a register
  for (std::uint32_t steps = (count - i) / 128; steps > 0; --steps, i += 128) {
    const __m256i c0 = CandidatesAvx2(at1 + i, at2 + i, want1, want2);
    const __m256i c1 = CandidatesAvx2(at1 + i + 32, at2 + i + 32, want1, want2);
    const __m256i c2 = CandidatesAvx2(at1 + i + 64, at2 + i + 64, want1, want2);
    const __m256i c3 = CandidatesAvx2(at1 + i + 96, at2 + i + 96, want1, want2);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
    if (_mm256_testz_si256(any, any)) continue;
    std::uint32_t at = i;
    if (FirstFullMatch(pattern, block, bits(c0) | bits(c1) << 32, at)) {
      next = at;
      return true;
    }
    at = i + 64;
    if (FirstFullMatch(pattern, block, bits(c2) | bits(c3) << 32, at)) {
      next = at;
      return true;
    }
  }
  for (; count - i >= 32; i += 32) {
    const __m256i c0 = CandidatesAvx2(at1 + i, at2 + i, want1, want2);
    if (_mm256_testz_si256(c0, c0)) continue;
    if (FirstFullMatch(pattern, block, bits(c0), i)) {
      next = i;
      return true;
    }
  }
  next = i;
  return false;
}
#endif

// The first of `count` window starts in `block` where the pattern stands; every window
// lies wholly inside the block, so nothing here can fault. Returns `count` when there is
// none. The vector filters leave a tail of fewer starts than their width, tried one by one.
std::uint32_t FindInBlock(const Pattern& pattern, SearchVectors vectors,
                          const std::uint8_t* block, std::uint32_t count) {
  std::uint32_t i = 0;
  switch (vectors) {
    case SearchVectors::kAvx2:
#if defined(L2BI_AVX2_FILTER)
      if (FilterAvx2(pattern, block, count, i)) return i;
#endif
      [[fallthrough]];
    case SearchVectors::kSse2:
#if defined(__SSE2__)
      if (FilterSse2(pattern, block, count, i)) return i;
#endif
      [[fallthrough]];
    case SearchVectors::kNone:
      break;
  }
  const std::uint8_t* at1 = block + pattern.rare1();
  for (; i < count; ++i) {
    if (at1[i] == pattern.rareByte1() && pattern.MatchesAt(block + i)) return i;
  }
  return count;
}

// The bytes covered by the windows that start at `address`, as many as start before the end
// of the block there plus one byte short of a pattern (at most `left`), each window
// `length` long.
struct EdgeCopy {
  static constexpr std::uint32_t kMostBytes = 256;
  std::uint8_t bytes[kMostBytes];
  std::uint32_t windows = 0;
};

// True, with `edge` filled, when every byte of those windows can be read and they fit the
// copy. A block ends a few bytes after `address`: the windows there reach into the next
// block, and reading each of them through the view, group by group, would cost far more
// than the search of the block itself.
bool EdgeWindows(const Pattern& pattern, const MemoryView& memory, std::uint32_t address,
                 std::uint64_t left, EdgeCopy* edge) {
  const std::uint64_t length = pattern.length();
  if (length < 2 || 2 * (length - 1) > EdgeCopy::kMostBytes) return false;
  const std::uint64_t windows = std::min<std::uint64_t>(length - 1, left);
  const auto bytes = static_cast<std::uint32_t>(windows + length - 1);
  if (!ReadBytes(memory, address, bytes, edge->bytes)) return false;
  edge->windows = static_cast<std::uint32_t>(windows);
  return true;
}

SearchVectors WidestSearchVectors() {
#if defined(L2BI_AVX2_FILTER)
  // Also false where the operating system does not save the AVX registers.
  if (__builtin_cpu_supports("avx2")) return SearchVectors::kAvx2;
#endif
#if defined(__SSE2__)
  return SearchVectors::kSse2;
#else
  return SearchVectors::kNone;
#endif
}

}  // namespace

std::vector<SearchVectors> AvailableSearchVectors() {
  std::vector<SearchVectors> available{SearchVectors::kNone};
  const SearchVectors widest = WidestSearchVectors();
  if (widest != SearchVectors::kNone) available.push_back(SearchVectors::kSse2);
  if (widest == SearchVectors::kAvx2) available.push_back(SearchVectors::kAvx2);
  return available;
}

std::optional<std::uint32_t> FindPattern(const MemoryView& memory, std::uint32_t first,
                                         std::uint32_t distance, const std::uint8_t* pattern,
                                         std::uint32_t length) {
  return FindPatternWith(WidestSearchVectors(), memory, first, distance, pattern, length);
}

std::optional<std::uint32_t> FindPatternWith(SearchVectors vectors, const MemoryView& memory,
                                             std::uint32_t first, std::uint32_t distance,
                                             const std::uint8_t* pattern, std::uint32_t length) {
  if (first == 0 || pattern == nullptr || length == 0) return std::nullopt;
  const Pattern wanted(pattern, length);

  // Start offsets below `distance` whose window ends at or before the range's last byte.
  const std::uint64_t rangeSize = std::uint64_t{distance} + 1;
  if (length > rangeSize) return std::nullopt;
  const std::uint64_t offsets = std::min<std::uint64_t>(distance, rangeSize - length + 1);

  // Each readable block is searched as it is handed out, even when its buffer and size are
  // those of the block before: a view over a file reuses its buffers, so the same pointer
  // may hold the next block's bytes. A long run of the view's own zeros is passed over by
  // its fill instead.
  EdgeCopy edge;

  std::uint64_t i = 0;
  while (i < offsets) {
    const std::uint32_t address = first + static_cast<std::uint32_t>(i);  // wraps modulo 2^32
    const ByteSpan span = memory.Readable(address);
    if (span.fill >= length && !wanted.allZero()) {
      // A run of zeros that the view supplies itself, where its source holds no bytes (an
      // uninitialised section, which a file's headers can stretch over gigabytes), holds the
      // pattern in none of the windows that lie wholly inside it: they are passed over in
      // one step, so the run costs one read however long it is claimed to be. The windows
      // that reach past its end are tried from the next span on.
      i += std::min<std::uint64_t>(span.fill - length + 1, offsets - i);
    } else if (span.size >= length) {
      // Windows wholly inside this readable block are searched straight in memory.
      const std::uint64_t inBlock = std::min<std::uint64_t>(span.size - length + 1, offsets - i);
      const std::uint32_t count = static_cast<std::uint32_t>(inBlock);
      const std::uint32_t at = FindInBlock(wanted, vectors, span.data, count);
      if (at < count) return address + at;
      i += count;
    } else if (EdgeWindows(wanted, memory, address, offsets - i, &edge)) {
      // The windows that cross the end of this block, searched in a copy of the bytes they
      // cover: every one of those bytes could be read, so none of these windows can fault.
      const std::uint32_t at = FindInBlock(wanted, SearchVectors::kNone, edge.bytes, edge.windows);
      if (at < edge.windows) return address + at;
      i += edge.windows;
    } else {
      // A window that starts where nothing is readable, or that crosses into bytes that
      // cannot be read: the comparison goes through the memory view and may fault.
      switch (wanted.CompareAt(memory, address)) {
        case Pattern::Outcome::kMatch: return address;
        case Pattern::Outcome::kFault: return std::nullopt;
        case Pattern::Outcome::kMismatch: ++i; break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace l2bi
