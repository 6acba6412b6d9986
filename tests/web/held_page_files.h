// What the page's script keeps while a module reads the files it read (Module.pageFiles):
// each file's bytes by its number, and how many bytes have been copied out of them. The
// modules' C++ reads them through l2bi_read_page_file, which the tests provide here over
// these bytes, as the page's script does over its own.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

struct PageFiles {
  std::vector<Bytes> files;
  std::uint64_t copied = 0;

  // The one set of files, as a page has one.
  static PageFiles& Held();
  // Keeps a copy of `bytes` as the next file number, and returns it.
  std::uint32_t Hold(const Bytes& bytes) {
    files.push_back(bytes);
    return static_cast<std::uint32_t>(files.size() - 1);
  }
};

}  // namespace l2bi
