#include "archive/zip_headers.h"

#include <algorithm>
#include <cstddef>

namespace l2bi {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kDirectorySignature = 0x02014B50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kMostComment = 0xFFFF;
// How much of the directory is asked for at once.
constexpr std::size_t kDirectoryChunk = 1024 * 1024;

std::uint64_t Le(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | at[i];
  return value;
}

// The directory's bytes from `start` on, `size` of them, a chunk at a time.
class DirectoryBytes {
 public:
  DirectoryBytes(ByteSource& source, std::uint64_t start, std::uint64_t size)
      : source_(source), next_(start), end_(start + size) {}

  // The next `count` bytes, or null when the directory ends first or a read fails; valid
  // until the next call.
  const std::uint8_t* Take(std::size_t count) {
    static const std::uint8_t kNothing = 0;
    if (count == 0) return &kNothing;
    if (held_.size() - at_ < count) {
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ = 0;
      const std::uint64_t wanted = std::max<std::uint64_t>(count - held_.size(), kDirectoryChunk);
      const std::size_t more = static_cast<std::size_t>(std::min(wanted, end_ - next_));
      if (held_.size() + more < count) return nullptr;
      const std::size_t kept = held_.size();
      held_.resize(kept + more);
      if (ReadFully(source_, next_, held_.data() + kept, more) != more) return nullptr;
      next_ += more;
    }
    const std::uint8_t* taken = held_.data() + at_;
    at_ += count;
    return taken;
  }

 private:
  ByteSource& source_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::vector<std::uint8_t> held_;
  std::size_t at_ = 0;
};

// The local header offset of the directory record `record`, whose extra field is `extra`:
// the zip64 extra field's where the record's own says 0xFFFFFFFF. None (~0) when it is not
// there.
std::uint64_t HeaderOffset(const std::uint8_t* record, const std::uint8_t* extra,
                           std::size_t extraSize) {
  const std::uint64_t offset = Le(record + 42, 4);
  if (offset != 0xFFFFFFFF) return offset;
  for (std::size_t at = 0; at + 4 <= extraSize;) {
    const std::uint64_t id = Le(extra + at, 2);
    const std::size_t size = static_cast<std::size_t>(Le(extra + at + 2, 2));
    if (at + 4 + size > extraSize) break;
    if (id == 0x0001) {
      // The 64-bit values present are those the record leaves at all ones, in this order.
      std::size_t skip = 0;
      if (Le(record + 24, 4) == 0xFFFFFFFF) skip += 8;  // unpacked size
      if (Le(record + 20, 4) == 0xFFFFFFFF) skip += 8;  // packed size
      if (skip + 8 > size) break;
      return Le(extra + at + 4 + skip, 8);
    }
    at += 4 + size;
  }
  return ~std::uint64_t{0};
}

}  // namespace

std::vector<std::uint64_t> ZipLocalHeaderOffsets(ByteSource& source) {
  const std::uint64_t fileSize = source.size();
  if (fileSize < kEndSize) return {};
  // The end record: the last signature whose comment ends the file.
  const std::size_t tailSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(fileSize, kEndSize + kMostComment));
  const std::uint64_t tailStart = fileSize - tailSize;
  std::vector<std::uint8_t> tail(tailSize);
  if (ReadFully(source, tailStart, tail.data(), tailSize) != tailSize) return {};
  std::size_t end = tailSize - kEndSize + 1;
  bool found = false;
  while (end-- > 0) {
    if (Le(&tail[end], 4) == kEndSignature && end + kEndSize + Le(&tail[end + 20], 2) == tailSize) {
      found = true;
      break;
    }
  }
  if (!found) return {};
  const std::uint8_t* record = &tail[end];
  std::uint64_t entries = Le(record + 10, 2);
  std::uint64_t directorySize = Le(record + 12, 4);
  std::uint64_t directoryStart = Le(record + 16, 4);
  std::uint64_t directoryEnd = tailStart + end;  // where the directory must have ended
  if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryStart == 0xFFFFFFFF) {
    if (end < kLocatorSize || Le(&tail[end - kLocatorSize], 4) != kZip64LocatorSignature) return {};
    const std::uint64_t zip64End = Le(&tail[end - kLocatorSize + 8], 8);
    if (zip64End > fileSize - kZip64EndSize) return {};
    std::uint8_t zip64[kZip64EndSize];
    if (ReadFully(source, zip64End, zip64, kZip64EndSize) != kZip64EndSize ||
        Le(zip64, 4) != kZip64EndSignature) {
      return {};
    }
    entries = Le(zip64 + 32, 8);
    directorySize = Le(zip64 + 40, 8);
    directoryStart = Le(zip64 + 48, 8);
    directoryEnd = zip64End;
  }
  if (entries > kMostPlannedZipEntries || directoryStart > directoryEnd ||
      directoryEnd - directoryStart < directorySize) {
    return {};
  }
  std::vector<std::uint64_t> offsets;
  offsets.reserve(static_cast<std::size_t>(std::min(entries, directorySize / kRecordSize)));
  DirectoryBytes directory(source, directoryStart, directorySize);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint8_t* fixed = directory.Take(kRecordSize);
    if (fixed == nullptr || Le(fixed, 4) != kDirectorySignature) return {};
    std::uint8_t kept[kRecordSize];
    std::copy(fixed, fixed + kRecordSize, kept);
    const auto nameSize = static_cast<std::size_t>(Le(kept + 28, 2));
    const auto extraSize = static_cast<std::size_t>(Le(kept + 30, 2));
    const auto commentSize = static_cast<std::size_t>(Le(kept + 32, 2));
    if (directory.Take(nameSize) == nullptr) return {};
    const std::uint8_t* extra = directory.Take(extraSize);
    if (extra == nullptr) return {};
    const std::uint64_t offset = HeaderOffset(kept, extra, extraSize);
    if (offset >= directoryStart || directory.Take(commentSize) == nullptr) return {};
    offsets.push_back(offset);
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

}  // namespace l2bi
