// A library file on disk, read with ordinary reads a block at a time as the scan asks for
// its bytes: the engine's headers, export table, a few code bytes and one text, and the
// core's image for the build-path search. Nothing is mapped, so a file that shrinks while it
// is read is a failed read, never a signal that kills the process. The blocks live in a few
// buffers that are reused, the least recently used first, and kept from one file to the
// next: a worker's memory stays the same small amount whatever it scans, it stays in the
// processor's cache, and no page of it is faulted in twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "memory/byte_source.h"

namespace l2bi {

class LibraryFile final : public ByteSource {
 public:
  // The unit of reading. Small: the engine needs only a few scattered pieces, and a worker's
  // few buffers then stay in the processor's cache while the core's search streams through
  // them. Measured against 32 and 64 KiB, it costs a whole archive little and spares a
  // worker's start the most.
  static constexpr std::uint32_t kBlockSize = 16 * 1024;
  // Blocks read at once, into buffers side by side, when a read asks for the block right after
  // the last one read: the core's search streams through the whole image, and one read of
  // 64 KiB costs a fraction of four of 16 KiB.
  static constexpr std::uint32_t kStreamBlocks = 4;

  LibraryFile();
  ~LibraryFile() override;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  // Closes any file opened before and opens `path` for reading. It asks what the name is
  // before opening it, and never waits: a FIFO, socket or device is "is not a regular file"
  // without a blocking open, a folder "is a folder, not a file". False, with `error` set to
  // such a phrase ("cannot be opened: Permission denied") and the source empty, on failure.
  bool Open(const std::string& path, std::string* error);

  // Lets go of the file; the blocks are kept for the next one.
  void Close();

  std::uint64_t size() const override { return size_; }
  // A span stays valid until the next Read: its buffer may then hold another block.
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override;
  // "cannot be read: <the system's reason>", or "changed while it was read" when a read came
  // up short or the file's size or modification time is no longer what it was at Open.
  std::string failure() override;

  // Hands every byte of the file, in order, to `use`, a piece at a time, through one buffer
  // kept for the purpose rather than the blocks above (a digest of the whole file should not
  // hold all of it). False, with failure() set, when a read fails or the file is shorter
  // than it was at Open.
  bool ReadWhole(const std::function<void(const std::uint8_t*, std::size_t)>& use);

  // How many reads of the file were made since it was opened, for tests and benchmarks.
  std::uint64_t readCount() const { return readCount_; }

 public:
  struct Handle;  // the system's open file and what it knew of it at Open

 private:
  // One buffer of the ring and the block it holds.
  struct Slot {
    std::uint64_t block = ~std::uint64_t{0};  // none
    std::uint64_t lastUse = 0;
  };

  // The buffer that holds `block`, read into the least recently used one if need be (with
  // the blocks after it, into a run of buffers, when the reads stream); null, with failure_
  // set, when it cannot be read.
  const std::uint8_t* Block(std::uint64_t block);
  // Reads `blocks` blocks from `block` on into the buffers from slot `first` on.
  bool ReadBlocks(std::uint64_t block, std::size_t first, std::uint64_t blocks);

  std::unique_ptr<Handle> handle_;
  std::uint64_t size_ = 0;
  std::string failure_;
  std::uint64_t readCount_ = 0;
  std::unique_ptr<std::uint8_t[]> ring_;  // the slots' buffers, one after another
  std::vector<Slot> slots_;
  std::uint64_t uses_ = 0;
  std::uint64_t nextBlock_ = ~std::uint64_t{0};  // the block after the last one read
  std::vector<std::uint8_t> streamBuffer_;  // ReadWhole's
};

}  // namespace l2bi
