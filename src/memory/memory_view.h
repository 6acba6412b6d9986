// Reads of another module's memory at absolute 32-bit addresses.
//
// Game-library and loader addresses are plain uint32_t values: only a MemoryView turns
// them into bytes, and every read can fail. A failed read is a result the caller sees;
// it never faults. Address sums wrap modulo 2^32 on purpose: that is how the x86 code
// being inspected computes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace l2bi {

// Bytes that can be read from an address onward without a gap: `data` holds `size`
// readable bytes for the addresses address .. address + size - 1. Empty when the byte
// at the address itself cannot be read.
struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  // Not 0 when these are zeros that the view supplies itself, standing for bytes its source
  // does not hold (the uninitialised tail of a section, in a file laid out as an image): how
  // many such zeros follow in one run from the address on, which may be more than `size`.
  // 0 when these bytes are the source's own.
  std::uint32_t fill = 0;
};

class MemoryView {
 public:
  virtual ~MemoryView() = default;

  // The readable bytes that start at `address`. A span never runs past the top of the
  // address space; the bytes after it may or may not be readable (ask again there). It is
  // valid until the next call on the same view: a view over a file may reuse its buffers,
  // so the same `data` and `size` from two calls may stand for different bytes.
  virtual ByteSpan Readable(std::uint32_t address) const = 0;
};

// Copies `size` bytes starting at `address` into `out`, crossing spans as needed.
// False, with `out` possibly partly written, when any of the bytes cannot be read.
bool ReadBytes(const MemoryView& memory, std::uint32_t address, std::uint32_t size,
               std::uint8_t* out);

// Whether the `size` bytes from `address` are bytes the view's source holds: every one of
// them readable and none of them fill. A reader that walks a count the bytes themselves claim
// asks this before each step, so that its work follows the bytes there are, not the ones
// claimed. True for no bytes at all.
bool Holds(const MemoryView& memory, std::uint32_t address, std::uint32_t size);

// Little-endian values at any alignment; none when a byte cannot be read.
std::optional<std::uint8_t> ReadU8(const MemoryView& memory, std::uint32_t address);
std::optional<std::uint16_t> ReadU16(const MemoryView& memory, std::uint32_t address);
std::optional<std::uint32_t> ReadU32(const MemoryView& memory, std::uint32_t address);

// The most bytes a walk from one address can visit before it would come round to its start.
constexpr std::uint32_t kWholeAddressSpace = 0xFFFFFFFF;

// The bytes from `address` up to, not including, the first zero byte, which must lie within
// `limit` bytes of `address` (so the text is at most `limit` - 1 bytes long). None when it
// does not, or when a byte before it cannot be read. Reads no byte past `limit`.
std::optional<std::string> ReadCString(const MemoryView& memory, std::uint32_t address,
                                       std::uint32_t limit = kWholeAddressSpace);

}  // namespace l2bi
