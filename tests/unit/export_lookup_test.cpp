#include "image/export_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "support/buffer_memory.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kBase = 0x10000000;

// A loaded image with three exports and a forwarder; names sort as A, B, C, D.
Bytes ExportingImage() {
  PeBuilder pe;
  pe.flat = true;
  const std::uint32_t text = pe.AddSection(".text", kScnText, Bytes(64, 0xC3));
  pe.AddExport("Beta", text + 0x10);
  pe.AddExport("Alpha", text);
  pe.AddExport("Delta", text + 0x30);
  pe.AddForwarder("Gamma", "NTDLL.RtlGamma");
  return pe.Build();
}

ExportLookup Lookup(const Bytes& image, const std::string& name) {
  BufferMemory memory;
  memory.Add(kBase, image);
  return FindExport(memory, kBase, name);
}

// The export directory's RVA and a field of it, in the flat image.
std::uint32_t Directory(const Bytes& image) { return Get32(image, kOptionalHeaderOffset + 0x60); }

TEST(FindExportTest, FindsEveryNameAndNothingElse) {
  const Bytes image = ExportingImage();
  const struct {
    const char* name;
    ExportStatus status;
    std::uint32_t address;
    const char* detail;
  } cases[] = {
      {"Alpha", ExportStatus::kFound, kBase + 0x1000, ""},
      {"Beta", ExportStatus::kFound, kBase + 0x1010, ""},
      {"Delta", ExportStatus::kFound, kBase + 0x1030, ""},
      {"Gamma", ExportStatus::kForwarded, 0, "NTDLL.RtlGamma"},
      {"Alph", ExportStatus::kNotFound, 0, "no export of that name"},      // a prefix
      {"Alphabet", ExportStatus::kNotFound, 0, "no export of that name"},  // longer
      {"alpha", ExportStatus::kNotFound, 0, "no export of that name"},     // case matters
      {"", ExportStatus::kNotFound, 0, "no export of that name"},
      {"Zeta", ExportStatus::kNotFound, 0, "no export of that name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportLookup lookup = Lookup(image, c.name);
    EXPECT_EQ(lookup.status, c.status);
    EXPECT_EQ(lookup.address, c.address);
    EXPECT_EQ(lookup.detail, c.detail);
  }
}

TEST(FindExportTest, AnImageWithoutExportsHasNone) {
  PeBuilder pe;
  pe.flat = true;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  const Bytes image = pe.Build();
  EXPECT_EQ(Lookup(image, "Alpha").status, ExportStatus::kNotFound);
  Bytes noDirectories = image;
  Put32(noDirectories, kOptionalHeaderOffset + 0x5C, 0);  // NumberOfRvaAndSizes
  EXPECT_EQ(Lookup(noDirectories, "Alpha").status, ExportStatus::kNotFound);
}

TEST(FindExportTest, BrokenTablesAreMalformedNotFoundOrFaults) {
  const Bytes good = ExportingImage();
  const std::uint32_t dir = Directory(good);
  const auto with = [&good](std::uint32_t at, std::uint32_t value) {
    Bytes image = good;
    Put32(image, at, value);
    return image;
  };
  const std::uint32_t names = Get32(good, dir + 0x20);
  const std::uint32_t ordinals = Get32(good, dir + 0x24);
  const std::uint32_t functions = Get32(good, dir + 0x1C);
  Bytes badOrdinal = good;
  Put16(badOrdinal, ordinals, 7);  // Alpha's ordinal past NumberOfFunctions
  Bytes notPe = good;
  notPe[kPeHeaderOffset] = 'X';
  // Alpha's address moved into the directory, onto the name "Alpha" itself: a forwarder
  // text without the dot of "Library.Function".
  const std::uint32_t alphaName = Get32(good, names);
  const struct {
    const char* name;
    Bytes image;
    const char* detail;
  } cases[] = {
      {"no PE header", notPe, "no PE header"},
      {"directory outside the image", with(kOptionalHeaderOffset + 0x60, 0x7FFFF000),
       "the export directory lies outside the image"},
      {"directory straddles the end", with(kOptionalHeaderOffset + 0x60, good.size() - 20),
       "the export directory lies outside the image"},
      {"name table outside", with(dir + 0x20, 0x7FFFF000),
       "the export name table lies outside the image"},
      {"NumberOfNames 0xFFFFFFFF", with(dir + 0x18, 0xFFFFFFFF),
       "the export name table lies outside the image"},
      {"ordinal table outside", with(dir + 0x24, 0xFFFFFFFE),
       "the export ordinal table lies outside the image"},
      {"NumberOfFunctions 0x40000000", with(dir + 0x14, 0x40000000),
       "the export address table lies outside the image"},
      {"a name outside", with(names, 0x90000000), "an export name lies outside the image"},
      {"ordinal out of range", badOrdinal, "an export ordinal is out of range"},
      {"address outside", with(functions, 0x80000000),
       "the export's address lies outside the image"},
      {"forwarder without a dot", with(functions, alphaName),
       "the export's forwarder is not of the form Library.Function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportLookup lookup = Lookup(c.image, "Alpha");
    EXPECT_EQ(lookup.status, ExportStatus::kMalformed);
    EXPECT_EQ(lookup.detail, c.detail);
  }
}

TEST(FindExportTest, UnreadableTablesAreMalformed) {
  // SizeOfImage claims more than is mapped: the tables pass the range checks, and the reads
  // that fall past the mapped bytes fail instead of faulting.
  const Bytes good = ExportingImage();
  const std::uint32_t dir = Directory(good);
  Bytes image = good;
  Put32(image, kOptionalHeaderOffset + 0x38, 0x01000000);  // SizeOfImage
  Put32(image, dir + 0x20, 0x00800000);                     // names where nothing is mapped
  EXPECT_EQ(Lookup(image, "Alpha").detail, "the export name table cannot be read");

  BufferMemory headersOnly;
  headersOnly.Add(kBase, Bytes(good.begin(), good.begin() + 0x400));
  const ExportLookup lookup = FindExport(headersOnly, kBase, "Alpha");
  EXPECT_EQ(lookup.status, ExportStatus::kMalformed);
  EXPECT_EQ(lookup.detail, "the export directory cannot be read");

  BufferMemory nothing;
  EXPECT_EQ(FindExport(nothing, kBase, "Alpha").detail, "the DOS header cannot be read");
}

// Counts the reads a lookup makes, to show that its cost does not follow the counts.
class CountingMemory final : public MemoryView {
 public:
  explicit CountingMemory(const MemoryView& inner) : inner_(inner) {}
  ByteSpan Readable(std::uint32_t address) const override {
    ++reads;
    return inner_.Readable(address);
  }
  mutable int reads = 0;

 private:
  const MemoryView& inner_;
};

TEST(FindExportTest, AHugeNameCountCostsABinarySearch) {
  // 2^20 names that all point at one string "M": every probe compares, none matches.
  PeBuilder pe;
  pe.flat = true;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  pe.AddExport("M", 0x1000);
  Bytes image = pe.Build();
  const std::uint32_t dir = Directory(image);
  const std::uint32_t count = 1u << 20;
  const std::uint32_t names = static_cast<std::uint32_t>(image.size());
  const std::uint32_t nameRva = Get32(image, Get32(image, dir + 0x20));
  image.resize(names + 6 * count, 0);
  for (std::uint32_t i = 0; i < count; ++i) Put32(image, names + 4 * i, nameRva);
  Put32(image, dir + 0x18, count);
  Put32(image, dir + 0x20, names);
  Put32(image, dir + 0x24, names + 4 * count);
  Put32(image, kOptionalHeaderOffset + 0x38, static_cast<std::uint32_t>(image.size()));

  BufferMemory memory;
  memory.Add(kBase, image);
  CountingMemory counting(memory);
  EXPECT_EQ(FindExport(counting, kBase, "Z").status, ExportStatus::kNotFound);
  EXPECT_LE(counting.reads, 20 * 16);  // 20 probes of a pointer and a few name bytes
}

}  // namespace
}  // namespace l2bi
