#include "memory/memory_view.h"

#include <cstring>

namespace l2bi {

bool Holds(const MemoryView& memory, std::uint32_t address, std::uint32_t size) {
  while (size > 0) {
    const ByteSpan span = memory.Readable(address);
    if (span.size == 0 || span.fill != 0) return false;
    const std::uint32_t chunk = span.size < size ? span.size : size;
    size -= chunk;
    address += chunk;  // wraps past 0xFFFFFFFF to 0
  }
  return true;
}

bool ReadBytes(const MemoryView& memory, std::uint32_t address, std::uint32_t size,
               std::uint8_t* out) {
  while (size > 0) {
    const ByteSpan span = memory.Readable(address);
    if (span.size == 0) return false;
    const std::uint32_t chunk = span.size < size ? span.size : size;
    std::memcpy(out, span.data, chunk);
    out += chunk;
    size -= chunk;
    address += chunk;  // wraps past 0xFFFFFFFF to 0
  }
  return true;
}

std::optional<std::uint8_t> ReadU8(const MemoryView& memory, std::uint32_t address) {
  const ByteSpan span = memory.Readable(address);
  if (span.size == 0) return std::nullopt;
  return span.data[0];
}

std::optional<std::uint16_t> ReadU16(const MemoryView& memory, std::uint32_t address) {
  std::uint8_t b[2];
  if (!ReadBytes(memory, address, sizeof b, b)) return std::nullopt;
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::optional<std::uint32_t> ReadU32(const MemoryView& memory, std::uint32_t address) {
  std::uint8_t b[4];
  if (!ReadBytes(memory, address, sizeof b, b)) return std::nullopt;
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::optional<std::string> ReadCString(const MemoryView& memory, std::uint32_t address,
                                       std::uint32_t limit) {
  // The loop runs over spans already read, and never over more than `limit` bytes.
  std::string text;
  while (limit > 0) {
    const ByteSpan span = memory.Readable(address);
    if (span.size == 0) return std::nullopt;
    const std::uint32_t chunk = span.size < limit ? span.size : limit;
    const void* zero = std::memchr(span.data, 0, chunk);
    if (zero != nullptr) {
      text.append(reinterpret_cast<const char*>(span.data),
                  static_cast<const std::uint8_t*>(zero) - span.data);
      return text;
    }
    text.append(reinterpret_cast<const char*>(span.data), chunk);
    address += chunk;  // wraps past 0xFFFFFFFF to 0
    limit -= chunk;
  }
  return std::nullopt;
}

}  // namespace l2bi
