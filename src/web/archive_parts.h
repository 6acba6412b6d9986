// An archive the page reads a part at a time: the page's script serves each part from the
// File the person gave (File.slice, read synchronously in a worker), so that libarchive's
// reads, skips and seeks cost what they cost the scanner reading the same archive from disk,
// and an archive of any size the browser can give (past 4 GiB: zip64, large tars) is read
// without ever being held whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/byte_source.h"

extern "C" {
// Copies `size` bytes from `offset` on of the archive being read into `into`. The page's script
// provides it (web/page_files.js). `offset` is a whole number below 2^53 (a File's size is a
// JavaScript number); offset + size lies within the size the script gave. Returns the number
// of bytes copied: `size`, or 0 when the browser could not read them (the file changed or went
// away since it was given).
std::uint32_t l2bi_read_archive_part(double offset, std::uint32_t size, std::uint8_t* into);
}

namespace l2bi {

class ArchivePartSource final : public ByteSource {
 public:
  // Each call of the browser's costs far more than its bytes do, so each read is one call: a
  // block from the offset asked for, of at least this size, so that a header and the head of
  // the data after it are one call and a skip past a small file costs nothing (a larger block
  // costs each of an archive's thousands of headers more than it saves). A block is not
  // aligned: a read of libarchive's that started inside one block and ended in the next would
  // cost two calls and a copy. A run of reads each right after the last (an entry's data)
  // asks for blocks twice as large each time, up to kMostBlockSize (or what is asked, when
  // that is more).
  static constexpr std::uint32_t kBlockSize = 4 * 1024;
  static constexpr std::uint32_t kMostBlockSize = 4 * 1024 * 1024;

  // The archive being read, of `size` bytes (a whole number; negative counts as 0).
  explicit ArchivePartSource(double size);

  std::uint64_t size() const override { return size_; }
  // A span stays valid until the next Read: the block may then hold other bytes.
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override;
  std::string failure() override { return failure_; }

 private:
  std::uint64_t size_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockStart_ = 0;
  std::uint32_t blockSize_ = 0;  // 0: no block copied yet
  std::string failure_;
};

}  // namespace l2bi
