#include "web/held_page_files.h"

#include <cstring>

#include <gtest/gtest.h>

#include "web/page_file.h"

namespace l2bi {

PageFiles& PageFiles::Held() {
  static PageFiles held;
  return held;
}

}  // namespace l2bi

extern "C" void l2bi_read_page_file(std::uint32_t file, std::uint32_t offset, std::uint32_t size,
                                    std::uint8_t* into) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  ASSERT_LT(file, held.files.size());
  const l2bi::Bytes& bytes = held.files[file];
  ASSERT_LE(std::uint64_t{offset} + size, bytes.size()) << "a read past the end of file " << file;
  std::memcpy(into, bytes.data() + offset, size);
  held.copied += size;
}
