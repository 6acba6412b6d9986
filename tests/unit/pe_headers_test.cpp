#include "image/pe_headers.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/buffer_memory.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kBase = 0x10000000;

TEST(PeHeadersTest, ReadsEachFieldWhereTheLoaderDoes) {
  PeBuilder pe;
  pe.timestamp = 1400000000;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  pe.AddSection(".data", kScnData | kScnRead, Bytes(0x300, 1), 0x2800);
  pe.AddExport("Answer", 0x1000);
  const Bytes file = pe.Build();
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(kBase, file));
  const PeHeaders headers(memory, kBase);

  EXPECT_EQ(headers.DosSignature(), kDosSignature);
  EXPECT_EQ(headers.NtOffset(), kPeHeaderOffset);
  EXPECT_EQ(headers.PeSignature(), kPeSignature);
  EXPECT_EQ(headers.Machine(), kMachineI386);
  EXPECT_EQ(headers.NumberOfSections(), 3);
  EXPECT_EQ(headers.TimeDateStamp(), 1400000000u);
  EXPECT_EQ(headers.SizeOfOptionalHeader(), 0xE0);
  EXPECT_EQ(headers.Magic(), kMagicPe32);
  EXPECT_EQ(headers.ImageBase(), 0x10000000u);
  EXPECT_EQ(headers.SectionAlignment(), kSectionAlignment);
  EXPECT_EQ(headers.FileAlignment(), 0x200u);
  EXPECT_EQ(headers.SizeOfImage(), 0x6000u);
  EXPECT_EQ(headers.SizeOfHeaders(), kHeadersSize);
  EXPECT_EQ(headers.NumberOfRvaAndSizes(), 16u);
  EXPECT_EQ(headers.SectionTableOffset(), kSectionTableOffset);
  const std::optional<ImageExtent> extent = headers.Extent();
  ASSERT_TRUE(extent);
  EXPECT_EQ(extent->base, kBase);
  EXPECT_EQ(extent->size, 0x6000u);
  const std::optional<DataDirectory> exports = headers.DataDirectoryEntry(kExportDirectoryIndex);
  ASSERT_TRUE(exports);
  EXPECT_NE(exports->rva, 0u);
  EXPECT_EQ(exports->rva, Get32(file, kOptionalHeaderOffset + 0x60));
  EXPECT_EQ(exports->size, Get32(file, kOptionalHeaderOffset + 0x64));

  const std::optional<SectionHeader> data = headers.Section(1);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->virtualAddress, 0x2000u);
  EXPECT_EQ(data->virtualSize, 0x2800u);
  EXPECT_EQ(data->sizeOfRawData, 0x400u);
  EXPECT_EQ(data->pointerToRawData, Get32(file, PeBuilder::SectionHeaderOffset(1) + 0x14));
  EXPECT_EQ(data->characteristics, kScnData | kScnRead);
}

TEST(PeHeadersTest, AFieldThatCannotBeReadIsNoneAndTheOthersStillAre) {
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  const Bytes file = pe.Build();
  // Every cut of the headers: each field is there exactly when its bytes are.
  for (std::uint32_t length = 0; length <= kSectionTableOffset + 40; ++length) {
    SCOPED_TRACE(length);
    BufferMemory memory;
    if (length > 0) {
      ASSERT_TRUE(memory.Add(kBase, Bytes(file.begin(), file.begin() + length)));
    }
    const PeHeaders headers(memory, kBase);
    EXPECT_EQ(headers.DosSignature().has_value(), length >= 2);
    EXPECT_EQ(headers.NtOffset().has_value(), length >= 0x40);
    EXPECT_EQ(headers.PeSignature().has_value(), length >= kPeHeaderOffset + 4);
    EXPECT_EQ(headers.TimeDateStamp().has_value(), length >= kPeHeaderOffset + 0x0C);
    EXPECT_EQ(headers.SizeOfImage().has_value(), length >= kOptionalHeaderOffset + 0x3C);
    EXPECT_EQ(headers.DataDirectoryEntry(kExportDirectoryIndex).has_value(),
              length >= kOptionalHeaderOffset + 0x68);
    EXPECT_EQ(headers.Section(0).has_value(), length >= kSectionTableOffset + 40);
  }
}

TEST(PeHeadersTest, ADataDirectoryEntryIsReadOnlyWhereTheHeaderHasIt) {
  // Every entry of the file holds a table of its own, so an entry read where the header has
  // none shows as a table.
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  const Bytes good = pe.Build();
  const auto entryAt = [](std::uint32_t index) { return kOptionalHeaderOffset + 0x60 + 8 * index; };
  const struct {
    const char* name;
    std::uint32_t numberOfRvaAndSizes;
    std::uint32_t index;
    bool present;
  } cases[] = {
      {"the first of 16", 16, 0, true},
      {"the last of 16", 16, 15, true},
      {"the debug entry of 7", 7, kDebugDirectoryIndex, true},
      {"the debug entry of 6: not there", 6, kDebugDirectoryIndex, false},
      {"no entries at all", 0, kExportDirectoryIndex, false},
      {"past the 16 the format has, whatever the count", 0xFFFFFFFF, 16, false},
      {"a count past 16 keeps the 16", 0xFFFFFFFF, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = good;
    Put32(file, kOptionalHeaderOffset + 0x5C, c.numberOfRvaAndSizes);
    for (std::uint32_t index = 0; index < 16; ++index) {
      Put32(file, entryAt(index), 0x1000 + index);
      Put32(file, entryAt(index) + 4, 0x10 + index);
    }
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(kBase, file));
    const std::optional<DataDirectory> entry = PeHeaders(memory, kBase).DataDirectoryEntry(c.index);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->rva, c.present ? 0x1000 + c.index : 0u);
    EXPECT_EQ(entry->size, c.present ? 0x10 + c.index : 0u);
  }
}

TEST(PeHeadersTest, ADataDirectoryThatCannotBeReadOrIsNotThereIsNoTable) {
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  pe.AddExport("Answer", 0x1000);
  const Bytes file = pe.Build();
  const std::uint32_t entryEnd = kOptionalHeaderOffset + 0x68;  // DataDirectory[0] read whole
  // Every cut through the export entry: the entry is the file's own words once its bytes are
  // all there, and no table before.
  for (std::uint32_t length = entryEnd - 12; length <= entryEnd; ++length) {
    SCOPED_TRACE(length);
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(kBase, Bytes(file.begin(), file.begin() + length)));
    const DataDirectory entry = PeHeaders(memory, kBase).DataDirectoryOrNone(kExportDirectoryIndex);
    if (length < entryEnd) {
      EXPECT_EQ(entry.rva, 0u);
      EXPECT_EQ(entry.size, 0u);
    } else {
      EXPECT_EQ(entry.rva, Get32(file, kOptionalHeaderOffset + 0x60));
      EXPECT_NE(entry.rva, 0u);
      EXPECT_EQ(entry.size, Get32(file, kOptionalHeaderOffset + 0x64));
    }
  }
  Bytes fewer = file;
  Put32(fewer, kOptionalHeaderOffset + 0x5C, 6);  // NumberOfRvaAndSizes: no debug entry
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(kBase, fewer));
  const DataDirectory debug = PeHeaders(memory, kBase).DataDirectoryOrNone(kDebugDirectoryIndex);
  EXPECT_EQ(debug.rva, 0u);
  EXPECT_EQ(debug.size, 0u);
}

TEST(PeHeadersTest, TellsAWindowsLibraryByTheDosSignatureAtItsHead) {
  const struct {
    const char* name;
    Bytes head;
    bool library;
  } cases[] = {
      {"nothing", {}, false},
      {"one byte of it", {'M'}, false},
      {"MZ", {'M', 'Z'}, true},
      {"MZ and more", {'M', 'Z', 0x90, 0x00}, true},
      {"the bytes the other way round", {'Z', 'M'}, false},
      {"another case", {'M', 'z'}, false},
      {"a zip's head", {'P', 'K', 0x03, 0x04}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartsWithDosSignature(c.head.data(), c.head.size()), c.library);
  }
}

TEST(ImageExtentTest, SaysWhetherARangeLiesInsideTheImage) {
  const ImageExtent image{0xFFFF0000, 0x3000};
  const struct {
    const char* name;
    std::uint64_t rva;
    std::uint64_t length;
    bool inside;
    std::optional<std::uint32_t> room;
  } cases[] = {
      {"the whole image", 0, 0x3000, true, 0x3000},
      {"one byte too many", 0, 0x3001, false, 0x3000},
      {"the last byte", 0x2FFF, 1, true, 1},
      {"nothing at the end", 0x3000, 0, true, 0},
      {"a byte at the end", 0x3000, 1, false, 0},
      {"past the end", 0x3001, 0, false, std::nullopt},
      {"an RVA summed past 32 bits", 0x100000010, 1, false, std::nullopt},
      {"a length that would wrap a 32-bit sum", 0x10, 0xFFFFFFFF, false, 0x2FF0},
      {"a count times its size past 32 bits", 0, std::uint64_t{0x40000000} * 4, false, 0x3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image.Contains(c.rva, c.length), c.inside);
    EXPECT_EQ(image.RoomFrom(c.rva), c.room);
  }
  // Addresses wrap past the top of the address space, as the loader's sums do.
  EXPECT_EQ(image.Address(0x2000), 0xFFFF2000u);
  EXPECT_EQ(image.Address(0x10000), 0u);
}

TEST(PeHeadersTest, AddressesWrapAsTheyDoInTheProcess) {
  // e_lfanew that carries the NT headers past the top of the address space, to its bottom.
  BufferMemory memory;
  Bytes dos(0x40, 0);
  Put16(dos, 0, kDosSignature);
  Put32(dos, 0x3C, 0x00001040);  // from 0xFFFFEFC0 to 0x100000000, which is 0
  ASSERT_TRUE(memory.Add(0xFFFFEFC0, dos));
  Bytes nt(0x100, 0);
  Put32(nt, 0, kPeSignature);
  Put32(nt, kOptionalHeaderStart + 0x38, 0x5000);  // SizeOfImage
  ASSERT_TRUE(memory.Add(0, nt));
  const PeHeaders headers(memory, 0xFFFFEFC0);
  EXPECT_EQ(headers.PeSignature(), kPeSignature);
  EXPECT_EQ(headers.SizeOfImage(), 0x5000u);
}

}  // namespace
}  // namespace l2bi
