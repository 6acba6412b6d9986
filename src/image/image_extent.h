// Where a loaded image lies: its base and SizeOfImage, as its headers give them. The one
// answer to whether a range of RVAs lies inside the image, asked by every reader of the
// image's tables before it reads there. Whether the bytes are really there is the memory
// view's question; this one is about what the headers claim.
#pragma once

#include <cstdint>
#include <optional>

namespace l2bi {

struct ImageExtent {
  std::uint32_t base = 0;  // the image's first byte
  std::uint32_t size = 0;  // SizeOfImage

  // Whether the `length` bytes from `rva` lie inside the image. Both are 64 bits wide, so
  // that an RVA summed from two of the file's numbers, or a count times an item's size, is
  // taken whole; the check subtracts only, so nothing overflows.
  bool Contains(std::uint64_t rva, std::uint64_t length) const {
    return rva <= size && length <= size - rva;
  }

  // How many bytes of the image lie from `rva` to its end: 0 at the end itself, none past it.
  std::optional<std::uint32_t> RoomFrom(std::uint64_t rva) const {
    if (rva > size) return std::nullopt;
    return static_cast<std::uint32_t>(size - rva);
  }

  // The address of `rva`. The sum wraps modulo 2^32, as the loader's does.
  std::uint32_t Address(std::uint32_t rva) const { return base + rva; }
};

}  // namespace l2bi
