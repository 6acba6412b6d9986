#include "archive/read_all.h"

namespace l2bi {

const ReadEntry* ReadResult::Find(const std::string& path) const {
  for (const ReadEntry& read : entries) {
    if (read.entry.path == path) return &read;
  }
  return nullptr;
}

ReadResult ReadAll(const std::vector<Bytes>& volumes, std::uint64_t limit) {
  std::vector<std::unique_ptr<BufferSource>> sources;
  std::vector<ByteSource*> pointers;
  for (const Bytes& volume : volumes) {
    sources.push_back(std::make_unique<BufferSource>(volume.data(), volume.size()));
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
