#include "archive/read_all.h"

namespace l2bi {

const ReadEntry* ReadResult::Find(const std::string& path) const {
  for (const ReadEntry& read : entries) {
    if (read.entry.path == path) return &read;
  }
  return nullptr;
}

namespace {

// Bytes in memory handed out no further than the end of a block.
class BlockSource final : public ByteSource {
 public:
  BlockSource(const Bytes& bytes, std::uint32_t block)
      : bytes_(bytes.data(), bytes.size()), block_(block) {}
  std::uint64_t size() const override { return bytes_.size(); }
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override {
    const auto toBlockEnd = static_cast<std::uint32_t>(block_ - offset % block_);
    return bytes_.Read(offset, wanted < toBlockEnd ? wanted : toBlockEnd);
  }
  std::string failure() override { return std::string(); }

 private:
  BufferSource bytes_;
  std::uint32_t block_;
};

}  // namespace

ReadResult ReadAll(const std::vector<Bytes>& volumes, std::uint64_t limit, std::uint32_t block) {
  std::vector<std::unique_ptr<ByteSource>> sources;
  std::vector<ByteSource*> pointers;
  for (const Bytes& volume : volumes) {
    if (block != 0) {
      sources.push_back(std::make_unique<BlockSource>(volume, block));
    } else {
      sources.push_back(std::make_unique<BufferSource>(volume.data(), volume.size()));
    }
    pointers.push_back(sources.back().get());
  }
  ReadResult result;
  ArchiveReader reader;
  result.open = reader.Open(pointers);
  if (result.open != ArchiveStatus::kOk) {
    result.last = result.open;
    result.message = reader.message();
    return result;
  }
  for (;;) {
    ReadEntry read;
    const ArchiveStatus next = reader.NextEntry(&read.entry);
    if (next != ArchiveStatus::kOk) {
      result.last = next;
      result.message = reader.message();
      break;
    }
    if (read.entry.kind == ArchiveEntryKind::kFile) {
      read.data = reader.ReadData(limit, &read.bytes);
      read.message = reader.message();
    }
    result.entries.push_back(read);
    if (read.data != ArchiveStatus::kOk && read.data != ArchiveStatus::kEncrypted &&
        read.data != ArchiveStatus::kTooLarge) {
      result.last = read.data;
      result.message = read.message;
      break;
    }
  }
  result.format = reader.formatName();
  result.filters = reader.filterNames();
  result.unpacked = reader.unpackedBytes();
  return result;
}

const char* StatusName(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::kOk: return "ok";
    case ArchiveStatus::kEnd: return "end";
    case ArchiveStatus::kNotAnArchive: return "not an archive";
    case ArchiveStatus::kDamaged: return "damaged";
    case ArchiveStatus::kEncrypted: return "encrypted";
    case ArchiveStatus::kUnsupported: return "unsupported";
    case ArchiveStatus::kTooLarge: return "too large";
    case ArchiveStatus::kSourceFailed: return "source failed";
  }
  return "?";
}

}  // namespace l2bi
