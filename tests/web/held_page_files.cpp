/*
 * Supplies the page-side functions the modules' C++ calls, all over the one PageFiles that Held()
 * returns. l2bi_read_page_file copies from files held in memory. The two part readers serve the
 * file on disk at partsPath by offset, failing from partsFailFrom on. l2bi_take_archived_bytes
 * gathers each library's pieces by number. A test sets files, the parts path or the failing offset
 * there before calling a module, and reads the counters afterwards.
 */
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
  // Widened to 64 bits so the sum cannot wrap: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10
  // in 32 bits.
  ASSERT_LE(std::uint64_t{offset} + size, bytes.size()) << "a read past the end of file " << file;
  std::memcpy(into, bytes.data() + offset, size);
  held.copied += size;
}

namespace {

// Copies `size` bytes of the archive served from `offset` on into `into`, as the browser does:
// all of them, or 0 where it fails from partsFailFrom on.
std::uint32_t ServePart(std::ifstream& file, double offset, std::uint32_t size,
                        std::uint8_t* into) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  const auto start = static_cast<std::uint64_t>(offset);
  // Offsets arrive as doubles, so truncating and comparing back catches a fractional offset.
  EXPECT_EQ(static_cast<double>(start), offset) << "a whole number of bytes";
  // Failing from partsFailFrom: with failFrom 100, a part at 90 of 20 bytes ends at 110 and gets
  // 0.
  if (start + size > held.partsFailFrom) return 0;
  file.seekg(static_cast<std::streamoff>(start));
  file.read(reinterpret_cast<char*>(into), size);
  EXPECT_EQ(static_cast<std::uint64_t>(file.gcount()), size)
      << "a read past the end of " << held.partsPath << " at " << start;
  held.partsCopied += static_cast<std::uint64_t>(file.gcount());
  return static_cast<std::uint32_t>(file.gcount());
}

}  // namespace

extern "C" std::uint32_t l2bi_read_archive_part(double offset, std::uint32_t size,
                                                std::uint8_t* into) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  ++held.partsCalls;
  // Each call opens the file afresh, so no read position carries between calls.
  std::ifstream file(held.partsPath, std::ios::binary);
  return ServePart(file, offset, size, into);
}

extern "C" std::uint32_t l2bi_read_archive_parts(std::uint32_t count, const double* offsets,
                                                 const std::uint32_t* sizes, std::uint8_t* into) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  // With partsTogether off, every call for several parts answers 0.
  if (!held.partsTogether) return 0;
  EXPECT_GT(count, 0u) << "a call for no parts";
  ++held.partsCalls;
  std::ifstream file(held.partsPath, std::ios::binary);
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) {
      EXPECT_GT(offsets[i], offsets[i - 1]) << "parts in the file's order";
    }
    const std::uint32_t copied = ServePart(file, offsets[i], sizes[i], into + total);
    // One short part makes the whole call answer 0, never a partial total.
    if (copied != sizes[i]) return 0;
    total += copied;
  }
  return total;
}

extern "C" void l2bi_take_archived_bytes(std::uint32_t number, double statedSize,
                                         const std::uint8_t* data, std::uint32_t size) {
  l2bi::PageFiles& held = l2bi::PageFiles::Held();
  // Numbers are given in turn, each library's pieces one after another (a library refused
  // before any of it unpacked has none).
  ASSERT_GE(number + 1, held.archived.size()) << "a piece of a library already ended";
  // Numbers skipped on the way get empty bytes and a stated size of 0; the first piece of a new
  // number records its stated size.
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
