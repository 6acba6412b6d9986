#include "image/version_resource.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "image/pe_layout.h"

namespace l2bi {
namespace {

using namespace pe_layout;

// Every block of VS_VERSIONINFO starts with wLength, wValueLength and wType (2 bytes each),
// then its UTF-16 key up to a zero; value and children each start on a 4-byte boundary.
constexpr std::size_t kBlockHeaderSize = 6;
constexpr std::uint16_t kBlockTypeText = 1;  // wType: the value is text, its length in words

// Where one step of the resource tree leads: an offset in the tree (for a subdirectory) or
// from the tree's start to a data entry.
struct TreeStep {
  std::uint32_t offset = 0;
  bool subdirectory = false;
};

// In the directory at `offset` from the tree's start (`treeRva`), the OffsetToData of the
// entry with ID `id`, or of the first entry when `id` is none. None when the directory
// lies past the image, no entry matches or an entry cannot be read.
std::optional<TreeStep> FindResourceEntry(const MemoryView& image, ImageExtent extent,
                                          std::uint32_t treeRva, std::uint32_t offset,
                                          std::optional<std::uint32_t> id) {
  const std::uint64_t directoryRva = std::uint64_t{treeRva} + offset;
  if (!extent.Contains(directoryRva, kResDirSize)) return std::nullopt;
  const std::uint32_t directory = extent.Address(static_cast<std::uint32_t>(directoryRva));
  const std::optional<std::uint16_t> named = ReadU16(image, directory + kResDirNamedEntries);
  const std::optional<std::uint16_t> ids = ReadU16(image, directory + kResDirIdEntries);
  if (!named || !ids) return std::nullopt;

  // Only the entries that lie inside the image are looked at, however many are claimed.
  const std::uint32_t room = extent.RoomFrom(directoryRva + kResDirSize).value_or(0);
  std::uint32_t count = std::uint32_t{*named} + *ids;
  if (count > room / kResEntrySize) count = room / kResEntrySize;

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t entry = directory + kResDirSize + i * kResEntrySize;
    // Entries run on only through bytes the file holds: 131,070 entries claimed over the
    // zeros of an uninitialised section would each be read, and match nothing.
    if (!Holds(image, entry, kResEntrySize)) return std::nullopt;
    const std::optional<std::uint32_t> name = ReadU32(image, entry + kResEntryName);
    const std::optional<std::uint32_t> target = ReadU32(image, entry + kResEntryOffset);
    if (!name || !target) return std::nullopt;
    if (id && *name != *id) continue;
    return TreeStep{*target & ~kResHighBit, (*target & kResHighBit) != 0};
  }
  return std::nullopt;
}

// The bytes of the version resource: the data entry's block, as long as both its Size and
// the block's own wLength say, and no longer than the image. None when unreadable.
std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const MemoryView& image,
                                                          ImageExtent extent,
                                                          std::uint32_t dataRva,
                                                          std::uint32_t dataSize) {
  const std::optional<std::uint32_t> room = extent.RoomFrom(dataRva);
  if (!room) return std::nullopt;
  const std::uint32_t address = extent.Address(dataRva);
  const std::optional<std::uint16_t> length = ReadU16(image, address);
  if (!length) return std::nullopt;
  std::uint32_t size = *length;
  if (dataSize < size) size = dataSize;
  if (*room < size) size = *room;
  std::vector<std::uint8_t> bytes(size);
  if (!ReadBytes(image, address, size, bytes.data())) return std::nullopt;
  return bytes;
}

std::uint16_t LoadU16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Offsets are aligned from the start of the resource, as Windows aligns them.
std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// One block of VS_VERSIONINFO, as offsets into the resource's bytes.
struct Block {
  std::size_t keyStart = 0;
  std::size_t keyEnd = 0;  // the key's zero
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;  // as wValueLength says, cut at the block's end
  std::size_t childrenStart = 0;
  std::size_t end = 0;
};

// The block at `start`, which must end by `limit`; none when its length is shorter than its
// header, runs past `limit`, or its key has no zero inside it.
std::optional<Block> ParseBlock(const std::vector<std::uint8_t>& bytes, std::size_t start,
                                std::size_t limit) {
  if (start > limit || kBlockHeaderSize > limit - start) return std::nullopt;
  const std::size_t length = LoadU16(bytes, start);
  const std::uint16_t valueLength = LoadU16(bytes, start + 2);
  const std::uint16_t type = LoadU16(bytes, start + 4);
  if (length < kBlockHeaderSize || length > limit - start) return std::nullopt;

  Block block;
  block.end = start + length;
  block.keyStart = start + kBlockHeaderSize;
  std::size_t at = block.keyStart;
  while (at + 2 <= block.end && LoadU16(bytes, at) != 0) at += 2;
  if (at + 2 > block.end) return std::nullopt;
  block.keyEnd = at;

  // A block may end right after its key (an empty value without its padding).
  const std::size_t valueBytes = type == kBlockTypeText ? std::size_t{valueLength} * 2 : valueLength;
  block.valueStart = std::min(Align4(block.keyEnd + 2), block.end);
  block.valueEnd = std::min(block.valueStart + valueBytes, block.end);
  block.childrenStart = std::min(Align4(block.valueEnd), block.end);
  return block;
}

// Whether the block's key is `text` (ASCII), ignoring ASCII case as Windows does.
bool KeyIs(const std::vector<std::uint8_t>& bytes, const Block& block, const char* text) {
  std::size_t at = block.keyStart;
  for (; *text != '\0'; ++text, at += 2) {
    if (at == block.keyEnd) return false;
    std::uint16_t unit = LoadU16(bytes, at);
    if (unit >= 'a' && unit <= 'z') unit -= 'a' - 'A';
    char wanted = *text;
    if (wanted >= 'a' && wanted <= 'z') wanted -= 'a' - 'A';
    if (unit != static_cast<unsigned char>(wanted)) return false;
  }
  return at == block.keyEnd;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The block's value as UTF-8, up to its first zero unit or its end.
std::string ValueText(const std::vector<std::uint8_t>& bytes, const Block& block) {
  constexpr std::uint32_t kReplacement = 0xFFFD;
  std::string text;
  std::size_t at = block.valueStart;
  while (at + 2 <= block.valueEnd) {
    const std::uint16_t unit = LoadU16(bytes, at);
    if (unit == 0) break;
    at += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 2 <= block.valueEnd) {
      const std::uint16_t low = LoadU16(bytes, at);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        at += 2;
        AppendUtf8(text, 0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
    }
    // A surrogate without its partner has no code point of its own.
    AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return text;
}

// The first child of `parent` whose key is `key`, or its first child at all when `key` is
// null. Each step moves past a whole child of at least a header's length, so the walk ends
// within the parent's bytes whatever the lengths say.
std::optional<Block> FindChild(const std::vector<std::uint8_t>& bytes, const Block& parent,
                               const char* key) {
  std::size_t at = parent.childrenStart;
  while (at < parent.end) {
    const std::optional<Block> child = ParseBlock(bytes, at, parent.end);
    if (!child) return std::nullopt;
    if (key == nullptr || KeyIs(bytes, *child, key)) return child;
    at = Align4(child->end);
  }
  return std::nullopt;
}

}  // namespace

VersionStrings ReadVersionStrings(const MemoryView& image, ImageExtent extent,
                                  DataDirectory resourceDirectory) {
  VersionStrings result;
  const std::uint32_t tree = resourceDirectory.rva;
  if (tree == 0) return result;

  // Type, name, language: three steps and no more, whatever the offsets point to.
  const auto type = FindResourceEntry(image, extent, tree, 0, kRtVersion);
  if (!type || !type->subdirectory) return result;
  const auto name = FindResourceEntry(image, extent, tree, type->offset, std::nullopt);
  if (!name || !name->subdirectory) return result;
  const auto language = FindResourceEntry(image, extent, tree, name->offset, std::nullopt);
  if (!language || language->subdirectory) return result;

  const std::uint64_t dataEntryRva = std::uint64_t{tree} + language->offset;
  if (!extent.Contains(dataEntryRva, kResDataEntrySize)) return result;
  const std::uint32_t dataEntry = extent.Address(static_cast<std::uint32_t>(dataEntryRva));
  const std::optional<std::uint32_t> dataRva = ReadU32(image, dataEntry + kResDataOffsetToData);
  const std::optional<std::uint32_t> dataSize = ReadU32(image, dataEntry + kResDataSize);
  if (!dataRva || !dataSize) return result;

  const auto bytes = ReadVersionBlock(image, extent, *dataRva, *dataSize);
  if (!bytes) return result;
  const std::optional<Block> root = ParseBlock(*bytes, 0, bytes->size());
  if (!root || !KeyIs(*bytes, *root, "VS_VERSION_INFO")) return result;
  const std::optional<Block> stringFileInfo = FindChild(*bytes, *root, "StringFileInfo");
  if (!stringFileInfo) return result;
  const std::optional<Block> table = FindChild(*bytes, *stringFileInfo, nullptr);
  if (!table) return result;

  // The first string of each key counts; the walk ends at the table's end or a bad block.
  std::size_t at = table->childrenStart;
  while (at < table->end) {
    const std::optional<Block> entry = ParseBlock(*bytes, at, table->end);
    if (!entry) break;
    if (!result.fileVersion && KeyIs(*bytes, *entry, "FileVersion")) {
      result.fileVersion = ValueText(*bytes, *entry);
    } else if (!result.productVersion && KeyIs(*bytes, *entry, "ProductVersion")) {
      result.productVersion = ValueText(*bytes, *entry);
    } else if (!result.productName && KeyIs(*bytes, *entry, "ProductName")) {
      result.productName = ValueText(*bytes, *entry);
    }
    at = Align4(entry->end);
  }
  return result;
}

}  // namespace l2bi
