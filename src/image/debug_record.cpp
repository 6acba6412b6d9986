#include "image/debug_record.h"

#include "image/pe_layout.h"

namespace l2bi {
namespace {

using namespace pe_layout;

// The path of the record at `rva`, `sizeOfData` bytes long as its entry says.
std::optional<std::string> ReadPdbPath(const MemoryView& image, ImageExtent extent,
                                       std::uint32_t rva, std::uint32_t sizeOfData) {
  // The record ends where its entry says or where the image does, whichever comes first.
  if (rva == 0) return std::nullopt;
  const std::optional<std::uint32_t> room = extent.RoomFrom(rva);
  if (!room) return std::nullopt;
  const std::uint32_t recordSize = sizeOfData < *room ? sizeOfData : *room;

  const std::uint32_t record = extent.Address(rva);
  const std::optional<std::uint32_t> signature = ReadU32(image, record);
  if (!signature) return std::nullopt;
  std::uint32_t pathOffset = 0;
  if (*signature == kRsdsSignature) {
    pathOffset = kRsdsPath;
  } else if (*signature == kNb10Signature) {
    pathOffset = kNb10Path;
  } else {
    return std::nullopt;
  }
  if (recordSize <= pathOffset) return std::nullopt;
  return ReadCString(image, record + pathOffset, recordSize - pathOffset);
}

}  // namespace

DebugRecord ReadDebugRecord(const MemoryView& image, ImageExtent extent,
                            DataDirectory debugDirectory) {
  DebugRecord result;
  if (debugDirectory.rva == 0) return result;
  const std::optional<std::uint32_t> room = extent.RoomFrom(debugDirectory.rva);
  if (!room) return result;

  // Only the entries that lie inside the image are read, however many the size claims.
  const std::uint32_t claimed = debugDirectory.size < *room ? debugDirectory.size : *room;
  const std::uint32_t count = claimed / kDebugEntrySize;

  const std::uint32_t directory = extent.Address(debugDirectory.rva);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Wraps modulo 2^32 like the loader's sums; the view has no bytes where it wrapped to.
    const std::uint32_t entry = directory + i * kDebugEntrySize;
    // The first entry that does not lie wholly in bytes the file holds ends the search, so
    // each step costs an entry's worth of the file's own bytes. The image's room is only
    // claimed: an uninitialised section can stretch it over gigabytes of zeros that the
    // view would hand out as entries of type 0, millions of them.
    if (!Holds(image, entry, kDebugEntrySize)) return result;
    const std::optional<std::uint32_t> type = ReadU32(image, entry + kDebugType);
    if (!type) return result;
    if (*type != kDebugTypeCodeView) continue;

    const std::optional<std::uint32_t> stamp = ReadU32(image, entry + kDebugTimeDateStamp);
    if (stamp && *stamp != 0) result.debugTimestamp = *stamp;
    const std::optional<std::uint32_t> sizeOfData = ReadU32(image, entry + kDebugSizeOfData);
    const std::optional<std::uint32_t> rawData = ReadU32(image, entry + kDebugAddressOfRawData);
    if (sizeOfData && rawData) {
      result.pdbPath = ReadPdbPath(image, extent, *rawData, *sizeOfData);
    }
    return result;
  }
  return result;
}

}  // namespace l2bi
