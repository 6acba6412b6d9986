#include "platform/library_file.h"

#include <new>
#include <utility>

#include "platform/library_file_system.h"

namespace l2bi {
namespace {

// How many blocks are held at once. A caller uses a span before it reads again, and no read
// of a view touches more than two blocks, so a few are plenty: these also keep the export
// table's binary search and the walk back from a build path from reading a block twice.
// They make two runs of kStreamBlocks: a streaming read fills the run that does not hold the
// block used last, which a search asks for again while its windows cross into the next one.
constexpr std::size_t kSlots = 2 * LibraryFile::kStreamBlocks;

// ReadWhole's piece: large reads, one buffer.
constexpr std::uint32_t kStreamPiece = 1024 * 1024;

}  // namespace

LibraryFile::LibraryFile() = default;

LibraryFile::~LibraryFile() { Close(); }

bool LibraryFile::Open(const std::string& path, std::string* error) {
  Close();
  std::unique_ptr<Handle> handle = OpenRegularFile(path, error);
  if (!handle) return false;
  handle_ = std::move(handle);
  size_ = handle_->size;
  return true;
}

void LibraryFile::Close() {
  if (handle_) CloseFile(*handle_);
  handle_.reset();
  size_ = 0;
  failure_.clear();
  readCount_ = 0;
  slots_.assign(kSlots, Slot{});  // the buffers stay for the next file
  nextBlock_ = ~std::uint64_t{0};
}

const std::uint8_t* LibraryFile::Block(std::uint64_t block) {
  if (!ring_) {
    try {
      ring_.reset(new std::uint8_t[kSlots * kBlockSize]);
    } catch (const std::bad_alloc&) {
      failure_ = "cannot be read: not enough memory for it";
      return nullptr;
    }
    slots_.assign(kSlots, Slot{});
  }
  std::size_t chosen = 0;
  std::size_t newest = 0;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].block == block) {
      slots_[s].lastUse = ++uses_;
      return ring_.get() + s * kBlockSize;
    }
    if (slots_[s].lastUse < slots_[chosen].lastUse) chosen = s;
    if (slots_[s].lastUse > slots_[newest].lastUse) newest = s;
  }
  std::uint64_t blocks = 1;
  if (block == nextBlock_) {
    const std::uint64_t left = (size_ - block * kBlockSize + kBlockSize - 1) / kBlockSize;
    blocks = left < kStreamBlocks ? left : kStreamBlocks;
    chosen = newest < kStreamBlocks ? kStreamBlocks : 0;
  }
  if (!ReadBlocks(block, chosen, blocks)) return nullptr;
  return ring_.get() + chosen * kBlockSize;
}

bool LibraryFile::ReadBlocks(std::uint64_t block, std::size_t first, std::uint64_t blocks) {
  for (std::uint64_t b = 0; b < blocks; ++b) slots_[first + b] = Slot{};  // empty until read
  const std::uint64_t offset = block * kBlockSize;
  const std::uint64_t left = size_ - offset;
  const std::uint64_t wanted = blocks * kBlockSize;
  const auto length = static_cast<std::uint32_t>(left < wanted ? left : wanted);
  std::uint32_t got = 0;
  ++readCount_;
  std::string reason;
  if (!ReadFileAt(*handle_, offset, ring_.get() + first * kBlockSize, length, &got, &reason)) {
    failure_ = "cannot be read: " + reason;
    return false;
  }
  if (got < length) {  // the file ended before the size it had at Open
    failure_ = "changed while it was read";
    return false;
  }
  for (std::uint64_t b = 0; b < blocks; ++b) slots_[first + b] = Slot{block + b, ++uses_};
  nextBlock_ = block + blocks;
  return true;
}

ByteSpan LibraryFile::Read(std::uint64_t offset, std::uint32_t wanted) {
  // After one failure nothing more is read: the file is not what it was.
  if (!handle_ || !failure_.empty() || offset >= size_ || wanted == 0) return ByteSpan{};
  const std::uint64_t block = offset / kBlockSize;
  const std::uint8_t* data = Block(block);
  if (data == nullptr) return ByteSpan{};
  const auto within = static_cast<std::uint32_t>(offset % kBlockSize);
  const std::uint64_t blockEnd = (block + 1) * kBlockSize < size_ ? (block + 1) * kBlockSize : size_;
  const auto available = static_cast<std::uint32_t>(blockEnd - offset);
  return ByteSpan{data + within, available < wanted ? available : wanted};
}

bool LibraryFile::ReadWhole(const std::function<void(const std::uint8_t*, std::size_t)>& use) {
  if (!handle_ || !failure_.empty()) return false;
  streamBuffer_.resize(kStreamPiece);
  for (std::uint64_t offset = 0; offset < size_;) {
    const std::uint64_t left = size_ - offset;
    const auto length = static_cast<std::uint32_t>(left < kStreamPiece ? left : kStreamPiece);
    std::uint32_t got = 0;
    std::string reason;
    ++readCount_;
    if (!ReadFileAt(*handle_, offset, streamBuffer_.data(), length, &got, &reason)) {
      failure_ = "cannot be read: " + reason;
      return false;
    }
    if (got < length) {
      failure_ = "changed while it was read";
      return false;
    }
    use(streamBuffer_.data(), got);
    offset += got;
  }
  return true;
}

std::string LibraryFile::failure() {
  if (failure_.empty() && handle_ && FileChanged(*handle_)) failure_ = "changed while it was read";
  return failure_;
}

}  // namespace l2bi
