#include "image/pe_headers.h"

#include <gtest/gtest.h>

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
  const std::optional<DataDirectory> exports = headers.Directory(kExportDirectoryIndex);
  ASSERT_TRUE(exports);
  EXPECT_EQ(exports->rva, Get32(file, kOptionalHeaderOffset + 0x60));
  EXPECT_EQ(exports->size, Get32(file, kOptionalHeaderOffset + 0x64));
  EXPECT_FALSE(headers.Directory(16));  // there are only 16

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
    EXPECT_EQ(headers.Directory(kExportDirectoryIndex).has_value(),
              length >= kOptionalHeaderOffset + 0x68);
    EXPECT_EQ(headers.Section(0).has_value(), length >= kSectionTableOffset + 40);
  }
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
