#include "memory/byte_source.h"

#include <cstring>
#include <limits>

namespace l2bi {
namespace {

// The most one span may claim: a ByteSpan counts in 32 bits.
constexpr std::uint32_t kMaxSpan = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::size_t ReadFully(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                      std::size_t count) {
  std::size_t copied = 0;
  while (copied < count) {
    const std::size_t left = count - copied;
    const auto wanted = static_cast<std::uint32_t>(left < kMaxSpan ? left : kMaxSpan);
    const ByteSpan span = source.Read(offset + copied, wanted);
    if (span.size == 0) break;
    // Never more than asked for, whatever a source hands out.
    const std::size_t taken = span.size < left ? span.size : left;
    std::memcpy(into + copied, span.data, taken);
    copied += taken;
  }
  return copied;
}

ByteSpan BufferSource::Read(std::uint64_t offset, std::uint32_t wanted) {
  if (offset >= size_ || wanted == 0) return ByteSpan{};
  const std::uint64_t left = size_ - offset;
  return ByteSpan{data_ + offset, static_cast<std::uint32_t>(left < wanted ? left : wanted)};
}

ByteSpan SourceMemory::Readable(std::uint32_t address) const {
  // A span never runs past the top of the address space.
  const std::uint32_t toTop = kMaxSpan - address + 1;  // 0 only for address 0: the whole space
  return source_.Read(address, toTop == 0 ? kMaxSpan : toTop);
}

}  // namespace l2bi
