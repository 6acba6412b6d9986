// Bytes in memory as a ByteSource that counts what is asked of it and can be made to fail,
// so that tests can hold a reader to what it reads and to how it meets a failing file.
#pragma once

#include <cstdint>
#include <string>

#include "memory/byte_source.h"
#include "support/bytes.h"

namespace l2bi {

class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(const Bytes& bytes) : bytes_(bytes.data(), bytes.size()) {}

  std::uint64_t size() const override { return bytes_.size(); }

  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override {
    ++reads;
    if (offset >= failFrom) {
      failure_ = failureText;
      return ByteSpan{};
    }
    if (offset > furthest) furthest = offset;
    ByteSpan span = bytes_.Read(offset, wanted);
    if (span.size > failFrom - offset) span.size = static_cast<std::uint32_t>(failFrom - offset);
    return span;
  }

  std::string failure() override { return failure_; }

  // Reads at or past this offset fail with `failureText`, as a file that shrank would.
  std::uint64_t failFrom = UINT64_MAX;
  std::string failureText = "changed while it was read";
  std::uint64_t reads = 0;
  std::uint64_t furthest = 0;  // the highest offset asked for

 private:
  BufferSource bytes_;
  std::string failure_;
};

}  // namespace l2bi
