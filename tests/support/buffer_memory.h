// A MemoryView made of byte buffers, each placed at the 32-bit address of its first byte:
// the memory that tests, fuzz targets and benchmarks build loader lists, images and code in.
// Every address outside all buffers is unreadable.
#pragma once

#include <cstdint>
#include <vector>

#include "memory/memory_view.h"

namespace l2bi {

class BufferMemory final : public MemoryView {
 public:
  // Places a copy of `bytes` at `base`. A buffer must end at or below the top of the
  // address space; false, and nothing added, when it would run past it. Where buffers
  // overlap, the one added first is read.
  bool Add(std::uint32_t base, std::vector<std::uint8_t> bytes);

  ByteSpan Readable(std::uint32_t address) const override;

 private:
  struct Buffer {
    std::uint32_t base;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Buffer> buffers_;
};

}  // namespace l2bi
