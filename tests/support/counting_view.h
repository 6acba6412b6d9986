// A MemoryView that passes every read to another and counts them: proof that a reader's
// work follows the bytes it can read, not the counts a file claims.
#pragma once

#include <cstdint>

#include "memory/memory_view.h"

namespace l2bi {

class CountingView final : public MemoryView {
 public:
  explicit CountingView(const MemoryView& inner) : inner_(inner) {}

  ByteSpan Readable(std::uint32_t address) const override {
    ++calls_;
    return inner_.Readable(address);
  }

  std::uint64_t calls() const { return calls_; }

 private:
  const MemoryView& inner_;
  mutable std::uint64_t calls_ = 0;
};

}  // namespace l2bi
