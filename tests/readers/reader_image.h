// Loaded images in byte buffers for the readers' tests: a flat image whose byte at RVA r
// lies at base + r, with helpers that write debug directories, CodeView records, resource
// trees and VS_VERSIONINFO blocks at chosen RVAs, so a test can break any one field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/buffer_memory.h"

namespace l2bi {

using ByteVector = std::vector<std::uint8_t>;

struct ReaderImage {
  std::uint32_t base = 0x10000000;
  ByteVector bytes;  // the whole image: SizeOfImage is bytes.size()

  explicit ReaderImage(std::uint32_t size) : bytes(size) {}

  std::uint32_t sizeOfImage() const { return static_cast<std::uint32_t>(bytes.size()); }
  void Put16(std::uint32_t rva, std::uint16_t value);
  void Put32(std::uint32_t rva, std::uint32_t value);
  void Put(std::uint32_t rva, const ByteVector& data);

  // A view of the image's first `keep` bytes (all of them by default) at `base`.
  BufferMemory Memory(std::size_t keep = SIZE_MAX) const;
};

// IMAGE_DEBUG_DIRECTORY entry `index` of the directory at `directoryRva`.
void PutDebugEntry(ReaderImage& image, std::uint32_t directoryRva, std::uint32_t index,
                   std::uint32_t type, std::uint32_t stamp, std::uint32_t sizeOfData,
                   std::uint32_t addressOfRawData);

// CodeView records with their path's zero: "RSDS", GUID, age, path; "NB10", offset,
// stamp, age, path.
ByteVector RsdsRecord(const std::string& path);
ByteVector Nb10Record(const std::string& path);

// UTF-16LE code units as bytes, without a zero.
ByteVector Utf16(const std::u16string& text);

// A block of VS_VERSIONINFO before it is laid out: its key, wType, wValueLength and the
// value's bytes as they are to be stored (no zero is added), and its children.
struct VersionNode {
  std::string key;  // ASCII
  std::uint16_t type = 1;
  std::uint16_t valueLength = 0;
  ByteVector value;
  std::vector<VersionNode> children;
};

// A String block whose value is `text` and its zero, wValueLength counting both.
VersionNode VersionString(const std::string& key, const std::u16string& text);
// The usual resource: VS_VERSION_INFO with its fixed info, a StringFileInfo block with one
// table "040904b0" holding `strings`, and a VarFileInfo block after it.
VersionNode VersionInfo(std::vector<VersionNode> strings);
// The bytes of `node` laid out as a resource compiler does: 4-byte alignment of value and
// children, wLength covering the key, the value and the children.
ByteVector LayOut(const VersionNode& node);

// Where PutVersionTree put the parts of a resource tree, as RVAs.
struct VersionTree {
  std::uint32_t root = 0;       // the type directory: an RT_ICON entry, then RT_VERSION
  std::uint32_t names = 0;      // RT_VERSION's name directory
  std::uint32_t languages = 0;  // name 1's language directory
  std::uint32_t dataEntry = 0;  // language 0x409's IMAGE_RESOURCE_DATA_ENTRY
  std::uint32_t data = 0;       // the VS_VERSIONINFO bytes
};

// IMAGE_RESOURCE_DIRECTORY at `rva` with `named` named entries first and then the rest as
// ID entries; each entry is {Name, OffsetToData}.
void PutResourceDirectory(ReaderImage& image, std::uint32_t rva, std::uint16_t named,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries);

// A resource tree at `treeRva` whose RT_VERSION → 1 → 0x409 leads to `version`, which is
// placed after the tree. The image must be large enough.
VersionTree PutVersionTree(ReaderImage& image, std::uint32_t treeRva, const ByteVector& version);

}  // namespace l2bi
