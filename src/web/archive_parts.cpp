#include "web/archive_parts.h"

#include <algorithm>

namespace l2bi {

namespace {

// A File's size is below 2^53; anything else the script might pass is no size at all.
std::uint64_t WholeBytes(double size) {
  return size > 0 && size < 9007199254740992.0 ? static_cast<std::uint64_t>(size) : 0;
}

}  // namespace

ArchivePartSource::ArchivePartSource(double size) : size_(WholeBytes(size)) {}

ByteSpan ArchivePartSource::Read(std::uint64_t offset, std::uint32_t wanted) {
  if (offset >= size_ || wanted == 0 || !failure_.empty()) return ByteSpan{};
  if (blockSize_ == 0 || offset < blockStart_ || offset - blockStart_ >= blockSize_) {
    const std::uint64_t start = offset;
    const bool follows = blockSize_ != 0 && start == blockStart_ + blockSize_;
    const std::uint32_t block = follows ? std::min(2 * blockSize_, kMostBlockSize) : kBlockSize;
    const auto size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(block, wanted), size_ - start));
    // Room for the largest block of a run at once: grown a block at a time, the memory
    // touched would be twice that, and the module's memory never shrinks.
    if (block_.capacity() < size) block_.reserve(std::max(size, kMostBlockSize));
    if (block_.size() < size) block_.resize(size);
    if (l2bi_read_archive_part(static_cast<double>(start), size, block_.data()) != size) {
      blockSize_ = 0;
      failure_ = "the browser could not read a part of it (was it changed or moved since it was given?)";
      return ByteSpan{};
    }
    blockStart_ = start;
    blockSize_ = size;
  }
  const auto at = static_cast<std::uint32_t>(offset - blockStart_);
  return ByteSpan{block_.data() + at, std::min(wanted, blockSize_ - at)};
}

}  // namespace l2bi
