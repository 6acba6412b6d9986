// A library file on disk, read with ordinary reads a block at a time as the scan asks for
// its bytes: the engine's headers, export table, a few code bytes and one text, and the
// core's image for the build-path search. Nothing is mapped, so a file that shrinks while it
// is read is a failed read, never a signal that kills the process. The blocks are kept from
// one file to the next, so a worker that scans many clients allocates only as much as the
// largest client it met needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory/byte_source.h"

namespace l2bi {

class LibraryFile final : public ByteSource {
 public:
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
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override;
  // "cannot be read: <the system's reason>", or "changed while it was read" when a read came
  // up short or the file's size or modification time is no longer what it was at Open.
  std::string failure() override;

  // How many reads of the file were made since it was opened, for tests and benchmarks.
  std::uint64_t readCount() const { return readCount_; }

 public:
  struct Handle;  // the system's open file and what it knew of it at Open

 private:

  bool LoadBlock(std::uint64_t block);

  std::unique_ptr<Handle> handle_;
  std::uint64_t size_ = 0;
  std::string failure_;
  std::uint64_t readCount_ = 0;
  std::vector<std::uint8_t*> blocks_;                 // by block number; null until read
  std::vector<std::unique_ptr<std::uint8_t[]>> pool_;  // every block buffer ever made
  std::size_t poolUsed_ = 0;                          // of which this file holds the first ones
};

}  // namespace l2bi
