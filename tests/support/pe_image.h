// The smallest image header that a loaded-image check accepts, for building test images.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

// `size` bytes with "MZ" at 0, e_lfanew 0x80 at 0x3C, "PE\0\0" at 0x80 and SizeOfImage
// `sizeOfImage` at 0xD0; zero elsewhere.
inline std::vector<std::uint8_t> MinimalImage(std::uint32_t size, std::uint32_t sizeOfImage) {
  std::vector<std::uint8_t> image(size, 0);
  image[0] = 0x4D;
  image[1] = 0x5A;
  image[0x3C] = 0x80;
  image[0x80] = 0x50;
  image[0x81] = 0x45;
  Put32(image, 0xD0, sizeOfImage);
  return image;
}

}  // namespace l2bi
