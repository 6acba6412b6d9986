#include "readers/reader_image.h"

#include <utility>

namespace l2bi {

void ReaderImage::Put16(std::uint32_t rva, std::uint16_t value) {
  bytes.at(rva) = static_cast<std::uint8_t>(value);
  bytes.at(rva + 1) = static_cast<std::uint8_t>(value >> 8);
}

void ReaderImage::Put32(std::uint32_t rva, std::uint32_t value) {
  for (std::uint32_t b = 0; b < 4; ++b) bytes.at(rva + b) = static_cast<std::uint8_t>(value >> (8 * b));
}

void ReaderImage::Put(std::uint32_t rva, const ByteVector& data) {
  for (std::size_t i = 0; i < data.size(); ++i) bytes.at(rva + i) = data[i];
}

BufferMemory ReaderImage::Memory(std::size_t keep) const {
  BufferMemory memory;
  const std::size_t size = keep < bytes.size() ? keep : bytes.size();
  if (size > 0) memory.Add(base, ByteVector(bytes.begin(), bytes.begin() + size));
  return memory;
}

void PutDebugEntry(ReaderImage& image, std::uint32_t directoryRva, std::uint32_t index,
                   std::uint32_t type, std::uint32_t stamp, std::uint32_t sizeOfData,
                   std::uint32_t addressOfRawData) {
  const std::uint32_t entry = directoryRva + 28 * index;
  image.Put32(entry + 0x00, 0);          // Characteristics
  image.Put32(entry + 0x04, stamp);      // TimeDateStamp
  image.Put32(entry + 0x08, 0);          // MajorVersion, MinorVersion
  image.Put32(entry + 0x0C, type);       // Type
  image.Put32(entry + 0x10, sizeOfData);
  image.Put32(entry + 0x14, addressOfRawData);
  image.Put32(entry + 0x18, 0x400);      // PointerToRawData: a file offset, never read
}

namespace {

void Append32(ByteVector& out, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

void AppendText(ByteVector& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void Pad4(ByteVector& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

ByteVector RsdsRecord(const std::string& path) {
  ByteVector out = {'R', 'S', 'D', 'S'};
  for (std::uint8_t i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));  // GUID
  Append32(out, 3);  // age
  AppendText(out, path);
  return out;
}

ByteVector Nb10Record(const std::string& path) {
  ByteVector out = {'N', 'B', '1', '0'};
  Append32(out, 0);           // offset
  Append32(out, 0x3A2B1C0D);  // the PDB's own stamp, not the entry's
  Append32(out, 2);           // age
  AppendText(out, path);
  return out;
}

ByteVector Utf16(const std::u16string& text) {
  ByteVector out;
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

VersionNode VersionString(const std::string& key, const std::u16string& text) {
  VersionNode node;
  node.key = key;
  node.type = 1;
  node.value = Utf16(text);
  node.value.push_back(0);
  node.value.push_back(0);
  node.valueLength = static_cast<std::uint16_t>(text.size() + 1);
  return node;
}

VersionNode VersionInfo(std::vector<VersionNode> strings) {
  VersionNode table{"040904b0", 1, 0, {}, std::move(strings)};
  VersionNode stringFileInfo{"StringFileInfo", 1, 0, {}, {std::move(table)}};
  VersionNode translation{"Translation", 0, 4, {0x09, 0x04, 0xB0, 0x04}, {}};
  VersionNode varFileInfo{"VarFileInfo", 1, 0, {}, {std::move(translation)}};

  ByteVector fixed;
  Append32(fixed, 0xFEEF04BD);  // VS_FIXEDFILEINFO.dwSignature
  Append32(fixed, 0x00010000);  // dwStrucVersion
  Append32(fixed, 0x00020001);  // dwFileVersionMS: 2.1
  Append32(fixed, 0x00040003);  // dwFileVersionLS: .3.4
  fixed.resize(52);
  return VersionNode{"VS_VERSION_INFO", 0, 52, fixed, {std::move(stringFileInfo), std::move(varFileInfo)}};
}

ByteVector LayOut(const VersionNode& node) {
  ByteVector out(6);
  for (const char c : node.key) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  Pad4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    Pad4(out);
    const ByteVector bytes = LayOut(child);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  const std::size_t length = out.size();
  out[0] = static_cast<std::uint8_t>(length);
  out[1] = static_cast<std::uint8_t>(length >> 8);
  out[2] = static_cast<std::uint8_t>(node.valueLength);
  out[3] = static_cast<std::uint8_t>(node.valueLength >> 8);
  out[4] = static_cast<std::uint8_t>(node.type);
  out[5] = static_cast<std::uint8_t>(node.type >> 8);
  return out;
}

void PutResourceDirectory(ReaderImage& image, std::uint32_t rva, std::uint16_t named,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  for (std::uint32_t i = 0; i < 12; ++i) image.bytes.at(rva + i) = 0;  // flags, stamp, version
  image.Put16(rva + 0x0C, named);
  image.Put16(rva + 0x0E, static_cast<std::uint16_t>(entries.size() - named));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint32_t entry = rva + 0x10 + 8 * static_cast<std::uint32_t>(i);
    image.Put32(entry, entries[i].first);
    image.Put32(entry + 4, entries[i].second);
  }
}

VersionTree PutVersionTree(ReaderImage& image, std::uint32_t treeRva, const ByteVector& version) {
  constexpr std::uint32_t kSubdirectory = 0x80000000;
  VersionTree tree;
  tree.root = treeRva;
  const std::uint32_t empty = 0x28;  // a type's directory with no entries
  tree.names = treeRva + 0x38;
  tree.languages = treeRva + 0x50;
  tree.dataEntry = treeRva + 0x68;
  tree.data = treeRva + 0x78;

  // A named type and RT_ICON come before RT_VERSION, as in a real tree.
  PutResourceDirectory(image, treeRva, 1,
                       {{kSubdirectory | 0x300, kSubdirectory | empty},
                        {3, kSubdirectory | empty},
                        {16, kSubdirectory | (tree.names - treeRva)}});
  PutResourceDirectory(image, treeRva + empty, 0, {});
  PutResourceDirectory(image, tree.names, 0, {{1, kSubdirectory | (tree.languages - treeRva)}});
  PutResourceDirectory(image, tree.languages, 0, {{0x409, tree.dataEntry - treeRva}});
  image.Put32(tree.dataEntry + 0x0, tree.data);  // OffsetToData: an RVA
  image.Put32(tree.dataEntry + 0x4, static_cast<std::uint32_t>(version.size()));
  image.Put32(tree.dataEntry + 0x8, 0);      // CodePage
  image.Put32(tree.dataEntry + 0xC, 0);      // Reserved
  image.Put(tree.data, version);
  return tree;
}

}  // namespace l2bi
