// The bytes of a file the page's script has read: they stay where the script holds them, and
// the scan asks for them a block at a time, each copied into a buffer of its own. So the
// module's memory never holds a whole library: a 12 MiB engine costs it the few blocks its
// headers, export table and texts lie in, and no page of a library's size is ever touched
// for the first time (the cost that made the first scan of a fresh tab the slow one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/byte_source.h"

extern "C" {
// Copies `size` bytes from `offset` on of the page's file number `file` into `into`. The page's
// script provides it (web/page_files.js); the offsets asked for always lie within the size the
// script gave for that file.
void l2bi_read_page_file(std::uint32_t file, std::uint32_t offset, std::uint32_t size,
                         std::uint8_t* into);
}

namespace l2bi {

class PageFileSource final : public ByteSource {
 public:
  // Reads are aligned blocks of this size: the core's build-path search streams through them,
  // and the engine's scattered reads mostly fall within a block already copied.
  static constexpr std::uint32_t kBlockSize = 64 * 1024;

  // The page's file number `file`, of `size` bytes.
  PageFileSource(std::uint32_t file, std::uint32_t size) : file_(file), size_(size) {}

  std::uint64_t size() const override { return size_; }
  // A span stays valid until the next Read: the block may then hold other bytes.
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override;
  // The script's bytes do not change once read.
  std::string failure() override { return std::string(); }

 private:
  std::uint32_t file_;
  std::uint32_t size_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockStart_ = 0;
  std::uint32_t blockSize_ = 0;  // 0: no block copied yet
};

}  // namespace l2bi
