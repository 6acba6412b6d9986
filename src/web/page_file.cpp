#include "web/page_file.h"

#include <algorithm>

namespace l2bi {

ByteSpan PageFileSource::Read(std::uint64_t offset, std::uint32_t wanted) {
  if (offset >= size_ || wanted == 0) return ByteSpan{};
  if (blockSize_ == 0 || offset < blockStart_ || offset - blockStart_ >= blockSize_) {
    blockStart_ = offset - offset % kBlockSize;
    blockSize_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockSize, size_ - blockStart_));
    block_.resize(kBlockSize);
    l2bi_read_page_file(file_, static_cast<std::uint32_t>(blockStart_), blockSize_, block_.data());
  }
  const auto at = static_cast<std::uint32_t>(offset - blockStart_);
  return ByteSpan{block_.data() + at, std::min(wanted, blockSize_ - at)};
}

}  // namespace l2bi
