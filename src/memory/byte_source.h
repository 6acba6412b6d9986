// The bytes of a file, handed out on request: a library file on disk read a piece at a
// time, or bytes that are already in memory (the web page's, a test's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/memory_view.h"

namespace l2bi {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The file's size when it was opened; reads never reach past it.
  virtual std::uint64_t size() const = 0;

  // The bytes from `offset` on: at least one and at most `wanted` of them, valid and unchanged
  // until the next Read of this source (a file source reuses its buffers). Empty when
  // `offset` is at or past size(), when `wanted` is 0, or when the read failed; failure()
  // then says why.
  virtual ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) = 0;

  // Why a read failed, or why the bytes handed out can no longer be trusted (the file changed
  // while it was read); empty while all is well. Asking may look at the file again.
  virtual std::string failure() = 0;
};

// Copies up to `count` bytes from `offset` on into `into`, asking `source` as often as it
// takes: a source may hand out fewer bytes than wanted (up to the end of a block), so a caller
// that needs a run of bytes asks here rather than trusting one Read. Returns how many were
// copied: fewer than `count` only at the end of the file or when a read failed, which
// source.failure() then tells apart.
std::size_t ReadFully(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                      std::size_t count);

// Bytes already in memory, which must stay valid and unchanged while the source is used.
class BufferSource final : public ByteSource {
 public:
  BufferSource(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}

  std::uint64_t size() const override { return size_; }
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override;
  std::string failure() override { return std::string(); }

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
};

// The bytes of `source` as a MemoryView whose addresses are file offsets: the file as it
// lies on disk, before any layout. Offsets at or past 2^32 cannot be reached.
class SourceMemory final : public MemoryView {
 public:
  explicit SourceMemory(ByteSource& source) : source_(source) {}
  ByteSpan Readable(std::uint32_t address) const override;

 private:
  ByteSource& source_;
};

}  // namespace l2bi
