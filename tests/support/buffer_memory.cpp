#include "support/buffer_memory.h"

#include <utility>

namespace l2bi {

bool BufferMemory::Add(std::uint32_t base, std::vector<std::uint8_t> bytes) {
  const std::uint64_t top = std::uint64_t{1} << 32;
  if (bytes.size() > top - base) return false;
  buffers_.push_back(Buffer{base, std::move(bytes)});
  return true;
}

ByteSpan BufferMemory::Readable(std::uint32_t address) const {
  for (const Buffer& buffer : buffers_) {
    // Unsigned subtraction: an address below the base gives a huge offset and fails the test.
    const std::uint32_t offset = address - buffer.base;
    if (offset < buffer.bytes.size()) {
      return ByteSpan{buffer.bytes.data() + offset,
                      static_cast<std::uint32_t>(buffer.bytes.size() - offset)};
    }
  }
  return ByteSpan{};
}

}  // namespace l2bi
