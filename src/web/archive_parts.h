// An archive the page reads a part at a time: the page's script serves each part from the
// File the person gave (File.slice, read synchronously in a worker), so that libarchive's
// reads, skips and seeks cost what they cost the scanner reading the same archive from disk,
// and an archive of any size the browser can give (past 4 GiB: zip64, large tars) is read
// without ever being held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "memory/byte_source.h"

extern "C" {
// Copies `size` bytes from `offset` on of the archive being read into `into`. The page's script
// provides it (web/page_files.js). `offset` is a whole number below 2^53 (a File's size is a
// JavaScript number); offset + size lies within the size the script gave. Returns the number
// of bytes copied: `size`, or 0 when the browser could not read them (the file changed or went
// away since it was given).
std::uint32_t l2bi_read_archive_part(double offset, std::uint32_t size, std::uint8_t* into);

// Copies `count` parts of the archive, part i `sizes[i]` bytes from `offsets[i]` on (each as
// l2bi_read_archive_part takes them), one after another into `into`, in one call of the
// browser's. Returns the number of bytes copied: their sum, or 0 when the browser could not
// read them or the script reads parts only one at a time.
std::uint32_t l2bi_read_archive_parts(std::uint32_t count, const double* offsets,
                                      const std::uint32_t* sizes, std::uint8_t* into);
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

  // Where reads are planned, a call fetches this many at once.
  static constexpr std::size_t kPlannedAtOnce = 64;

  // The archive being read, of `size` bytes (a whole number; negative counts as 0).
  explicit ArchivePartSource(double size);

  // Offsets where reads will start, in increasing order (a zip's local headers): a read at
  // one of them that no block holds fetches a block at each of the next kPlannedAtOnce in
  // the same call, as long as the browser's script can (l2bi_read_archive_parts).
  void Plan(std::vector<std::uint64_t> offsets) { planned_ = std::move(offsets); }

  std::uint64_t size() const override { return size_; }
  // A span stays valid until the next Read: the block may then hold other bytes.
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override;
  std::string failure() override { return failure_; }

 private:
  // Planned blocks fetched together: block i, `sizes[i]` bytes of the archive from
  // `starts[i]` on, lies at `places[i]` in `bytes`, right after block i - 1. Each ends where
  // the next planned read starts or its kBlockSize does.
  struct Fetched {
    std::vector<std::uint64_t> starts;
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> places;
    std::vector<std::uint8_t> bytes;
    // Holds no blocks; the room for their bytes is kept.
    void Forget() {
      starts.clear();
      sizes.clear();
      places.clear();
    }
  };
  // The fetched block that holds `offset`, as a span of up to `wanted` bytes; empty for none.
  ByteSpan FromFetched(std::uint64_t offset, std::uint32_t wanted) const;
  // Fetches the planned blocks from the planned read at `offset` on; false when `offset` is
  // not planned or they could not be fetched in one call.
  bool FetchPlanned(std::uint64_t offset);

  std::uint64_t size_;
  std::vector<std::uint64_t> planned_;
  Fetched fetched_;
  std::vector<double> fetchOffsets_;  // the call's arguments, kept for the next
  bool fetchFailed_ = false;          // planned blocks are then read one at a time
  std::vector<std::uint8_t> block_;
  std::uint64_t blockStart_ = 0;
  std::uint32_t blockSize_ = 0;  // 0: no block copied yet
  std::string failure_;
};

}  // namespace l2bi
