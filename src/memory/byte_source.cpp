#include "memory/byte_source.h"

#include <limits>

namespace l2bi {
namespace {

// The most one span may claim: a ByteSpan counts in 32 bits.
constexpr std::uint32_t kMaxSpan = std::numeric_limits<std::uint32_t>::max();

}  // namespace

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
