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

ByteSpan ArchivePartSource::FromFetched(std::uint64_t offset, std::uint32_t wanted) const {
  const auto& starts = fetched_.starts;
  auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  if (after == starts.begin()) return ByteSpan{};
  const auto index = static_cast<std::size_t>(after - starts.begin() - 1);
  const std::uint64_t into = offset - starts[index];
  if (into >= fetched_.sizes[index]) return ByteSpan{};
  return ByteSpan{fetched_.bytes.data() + fetched_.places[index] + into,
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, fetched_.sizes[index] - into))};
}

bool ArchivePartSource::FetchPlanned(std::uint64_t offset) {
  if (fetchFailed_) return false;
  const auto first = std::lower_bound(planned_.begin(), planned_.end(), offset);
  if (first == planned_.end() || *first != offset) return false;
  fetched_.Forget();
  fetchOffsets_.clear();
  std::uint32_t total = 0;
  for (auto at = first; at != planned_.end() && *at < size_ &&
                        fetched_.starts.size() < kPlannedAtOnce;
       ++at) {
    std::uint64_t end = std::min(*at + kBlockSize, size_);
    if (at + 1 != planned_.end()) end = std::min(end, *(at + 1));
    fetched_.starts.push_back(*at);
    fetched_.sizes.push_back(static_cast<std::uint32_t>(end - *at));
    fetched_.places.push_back(total);
    fetchOffsets_.push_back(static_cast<double>(*at));
    total += fetched_.sizes.back();
  }
  // Room for the most a call fetches, once.
  if (fetched_.bytes.capacity() < std::size_t{kPlannedAtOnce} * kBlockSize) {
    fetched_.bytes.reserve(std::size_t{kPlannedAtOnce} * kBlockSize);
  }
  fetched_.bytes.resize(total);
  if (l2bi_read_archive_parts(static_cast<std::uint32_t>(fetched_.starts.size()), fetchOffsets_.data(),
                              fetched_.sizes.data(), fetched_.bytes.data()) != total) {
    fetched_.Forget();
    fetchFailed_ = true;
    return false;
  }
  return true;
}

ByteSpan ArchivePartSource::Read(std::uint64_t offset, std::uint32_t wanted) {
  if (offset >= size_ || wanted == 0 || !failure_.empty()) return ByteSpan{};
  const bool inBlock = blockSize_ != 0 && offset >= blockStart_ && offset - blockStart_ < blockSize_;
  if (!inBlock) {
    ByteSpan fetched = FromFetched(offset, wanted);
    if (fetched.size == 0 && FetchPlanned(offset)) fetched = FromFetched(offset, wanted);
    if (fetched.size != 0) return fetched;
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
