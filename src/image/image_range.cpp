#include "image/image_range.h"

#include "image/pattern_search.h"
#include "image/pe_headers.h"

namespace l2bi {
namespace {

// The backward walk reads this many bytes at a time rather than one by one.
constexpr std::uint32_t kWalkChunk = 256;

// The first byte of the zero-terminated string that holds `match`: the byte after the
// nearest zero byte before it, or `start` when there is none. Stops early where a byte
// cannot be read, though every byte before the match has been searched already.
std::uint32_t StringStart(const MemoryView& memory, std::uint32_t start, std::uint32_t match) {
  std::uint32_t begin = match;
  std::uint8_t chunk[kWalkChunk];
  while (begin != start) {
    const std::uint32_t size = begin - start < kWalkChunk ? begin - start : kWalkChunk;
    if (!ReadBytes(memory, begin - size, size, chunk)) return begin;
    for (std::uint32_t k = size; k > 0; --k) {
      if (chunk[k - 1] == 0) return begin;
      --begin;
    }
  }
  return begin;
}

}  // namespace

bool GetImageRange(const MemoryView& memory, std::uint32_t base, ImageRange* range) {
  if (base == 0 || range == nullptr) return false;
  const PeHeaders headers(memory, base);
  const std::optional<std::uint16_t> dosSignature = headers.DosSignature();
  if (!dosSignature || *dosSignature != kDosSignature) return false;
  const std::optional<std::uint32_t> peSignature = headers.PeSignature();
  if (!peSignature || *peSignature != kPeSignature) return false;
  const std::optional<std::uint32_t> sizeOfImage = headers.SizeOfImage();
  if (!sizeOfImage) return false;
  range->start = base;
  range->end = base + *sizeOfImage - 1;  // wraps modulo 2^32
  return true;
}

std::optional<std::uint32_t> FindSourcePathReference(const MemoryView& memory,
                                                     const ImageRange& range) {
  if (range.end < range.start) return std::nullopt;
  const std::optional<std::uint32_t> match = FindPattern(
      memory, range.start, range.end - range.start, kBuildPathPattern, kBuildPathLength);
  if (!match) return std::nullopt;
  return StringStart(memory, range.start, *match);
}

}  // namespace l2bi
