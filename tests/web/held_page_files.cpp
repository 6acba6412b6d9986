#include "web/held_page_files.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "web/archive_parts.h"
#include "web/archive_reading.h"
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

extern "C" std::uint32_t l2bi_read_archive_part(double offset, std::uint32_t size,
                                                std::uint8_t* into) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  const auto start = static_cast<std::uint64_t>(offset);
  EXPECT_EQ(static_cast<double>(start), offset) << "a whole number of bytes";
  ++held.partsCalls;
  if (start + size > held.partsFailFrom) return 0;
  std::ifstream file(held.partsPath, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(start));
  file.read(reinterpret_cast<char*>(into), size);
  EXPECT_EQ(static_cast<std::uint64_t>(file.gcount()), size)
      << "a read past the end of " << held.partsPath << " at " << start;
  held.partsCopied += static_cast<std::uint64_t>(file.gcount());
  return static_cast<std::uint32_t>(file.gcount());
}

extern "C" std::uint32_t l2bi_read_archive_parts(std::uint32_t count, const double* offsets,
                                                 const std::uint32_t* sizes, std::uint8_t* into) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  if (!held.partsTogether) return 0;
  EXPECT_GT(count, 0u) << "a call for no parts";
  ++held.partsCalls;
  std::ifstream file(held.partsPath, std::ios::binary);
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto start = static_cast<std::uint64_t>(offsets[i]);
    EXPECT_EQ(static_cast<double>(start), offsets[i]) << "a whole number of bytes";
    if (i > 0) EXPECT_GT(offsets[i], offsets[i - 1]) << "parts in the file's order";
    if (start + sizes[i] > held.partsFailFrom) return 0;
    file.seekg(static_cast<std::streamoff>(start));
    file.read(reinterpret_cast<char*>(into + total), sizes[i]);
    EXPECT_EQ(static_cast<std::uint64_t>(file.gcount()), sizes[i])
        << "a read past the end of " << held.partsPath << " at " << start;
    held.partsCopied += static_cast<std::uint64_t>(file.gcount());
    total += static_cast<std::uint32_t>(file.gcount());
  }
  return total;
}

extern "C" void l2bi_take_archived_bytes(std::uint32_t number, double statedSize,
                                         const std::uint8_t* data, std::uint32_t size) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  // Numbers are given in turn, each library's pieces one after another (a library refused
  // before any of it unpacked has none).
  ASSERT_GE(number + 1, held.archived.size()) << "a piece of a library already ended";
  if (number >= held.archived.size()) {
    held.archived.resize(number + 1);
    held.archivedStated.resize(number + 1);
    held.archivedStated[number] = statedSize;
  }
  EXPECT_EQ(held.archivedStated[number], statedSize) << "one stated size for all its pieces";
  EXPECT_GT(size, 0u) << "a piece of no bytes";
  held.archived[number].insert(held.archived[number].end(), data, data + size);
  ++held.archivedPieces;
}
