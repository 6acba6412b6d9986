// The extent of a loaded PE image, and the build path that the core library carries in it.
#pragma once

#include <cstdint>
#include <optional>

#include "memory/memory_view.h"

namespace l2bi {

// First and last byte address of a loaded image, both inclusive.
struct ImageRange {
  std::uint32_t start;
  std::uint32_t end;  // start + SizeOfImage - 1, in 32-bit arithmetic
};

// Fills `range` from the headers of the image loaded at `base` and returns true when the
// DOS and PE signatures are in place. False, with `range` untouched, for a base of 0, a
// null `range`, a wrong signature, or a header byte that cannot be read.
bool GetImageRange(const MemoryView& memory, std::uint32_t base, ImageRange* range);

// The address of the zero-terminated string in the image that ends with the engine's
// "\UnTemplate.h" source file: the first match of the build-path pattern, walked back to
// the byte after the nearest zero byte before it (or to the image's start). None when the
// range holds no bytes or the pattern is not found, which includes a search that reached
// memory it cannot read before it found the pattern.
std::optional<std::uint32_t> FindSourcePathReference(const MemoryView& memory,
                                                     const ImageRange& range);

}  // namespace l2bi
