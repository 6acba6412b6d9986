#include "platform/library_file.h"

#include <new>

#include "platform/library_file_system.h"

namespace l2bi {
namespace {

// Small enough that the engine, of which only a few scattered pieces are needed, costs a few
// blocks; large enough that the core's search makes few reads.
constexpr std::uint32_t kBlockSize = 64 * 1024;

// Offsets that a 32-bit image can name: raw data pointers and sizes are 32-bit, so no read
// reaches 2^33. The block table never grows past this, whatever size the file has.
constexpr std::uint64_t kReachable = std::uint64_t{1} << 33;

}  // namespace

LibraryFile::LibraryFile() = default;

LibraryFile::~LibraryFile() { Close(); }

bool LibraryFile::Open(const std::string& path, std::string* error) {
  Close();
  std::unique_ptr<Handle> handle = OpenRegularFile(path, error);
  if (!handle) return false;
  handle_ = std::move(handle);
  size_ = handle_->size;
  const std::uint64_t reachable = size_ < kReachable ? size_ : kReachable;
  blocks_.assign(static_cast<std::size_t>((reachable + kBlockSize - 1) / kBlockSize), nullptr);
  return true;
}

void LibraryFile::Close() {
  if (handle_) CloseFile(*handle_);
  handle_.reset();
  size_ = 0;
  failure_.clear();
  readCount_ = 0;
  blocks_.clear();
  poolUsed_ = 0;
}

bool LibraryFile::LoadBlock(std::uint64_t block) {
  if (poolUsed_ == pool_.size()) {
    try {
      pool_.emplace_back(new std::uint8_t[kBlockSize]);
    } catch (const std::bad_alloc&) {
      failure_ = "cannot be read: not enough memory for it";
      return false;
    }
  }
  std::uint8_t* buffer = pool_[poolUsed_].get();
  const std::uint64_t offset = block * kBlockSize;
  const std::uint64_t left = size_ - offset;
  const auto length = static_cast<std::uint32_t>(left < kBlockSize ? left : kBlockSize);
  std::uint32_t got = 0;
  ++readCount_;
  std::string reason;
  if (!ReadFileAt(*handle_, offset, buffer, length, &got, &reason)) {
    failure_ = "cannot be read: " + reason;
    return false;
  }
  if (got < length) {  // the file ended before the size it had at Open
    failure_ = "changed while it was read";
    return false;
  }
  ++poolUsed_;
  blocks_[static_cast<std::size_t>(block)] = buffer;
  return true;
}

ByteSpan LibraryFile::Read(std::uint64_t offset, std::uint32_t wanted) {
  // After one failure nothing more is read: the file is not what it was.
  if (!handle_ || !failure_.empty() || offset >= size_ || wanted == 0) return ByteSpan{};
  const std::uint64_t block = offset / kBlockSize;
  if (block >= blocks_.size()) return ByteSpan{};
  if (blocks_[static_cast<std::size_t>(block)] == nullptr && !LoadBlock(block)) return ByteSpan{};
  const auto within = static_cast<std::uint32_t>(offset % kBlockSize);
  const std::uint64_t blockEnd = (block + 1) * kBlockSize < size_ ? (block + 1) * kBlockSize : size_;
  const auto available = static_cast<std::uint32_t>(blockEnd - offset);
  return ByteSpan{blocks_[static_cast<std::size_t>(block)] + within,
                  available < wanted ? available : wanted};
}

std::string LibraryFile::failure() {
  if (failure_.empty() && handle_ && FileChanged(*handle_)) failure_ = "changed while it was read";
  return failure_;
}

}  // namespace l2bi
