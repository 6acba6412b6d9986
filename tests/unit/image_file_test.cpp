#include "image/image_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/counting_source.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

// A view with the source it reads from, which must live as long as the view.
struct ParsedView {
  std::unique_ptr<CountingSource> source;
  std::optional<ImageFileView> view;
  explicit operator bool() const { return view.has_value(); }
  const ImageFileView* operator->() const { return &*view; }
  const ImageFileView& operator*() const { return *view; }
};

ParsedView Parse(const Bytes& file, ImageFileError* error = nullptr) {
  ParsedView parsed{std::make_unique<CountingSource>(file), std::nullopt};
  ImageFileError ignored{};
  parsed.view = ImageFileView::Parse(*parsed.source, error != nullptr ? error : &ignored);
  return parsed;
}

// A DLL with a code section, an initialised data section with an uninitialised tail, and
// the export section the builder adds.
Bytes TwoSectionDll() {
  PeBuilder pe;
  pe.timestamp = 1400000000;
  pe.AddSection(".text", kScnText, Bytes{0x55, 0x8B, 0xEC, 0xC3});
  pe.AddSection(".data", kScnData | kScnRead | kScnWrite, Bytes(0x300, 0x77), 0x2800);
  pe.AddExport("Answer", 0x1000);
  return pe.Build();
}

TEST(ImageFileViewTest, LaysOutHeadersAndSectionsAtImageBase) {
  const Bytes file = TwoSectionDll();
  const ParsedView view = Parse(file);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->imageBase(), 0x10000000u);
  EXPECT_EQ(view->timestamp(), 1400000000u);
  EXPECT_EQ(view->sizeOfImage(), 0x6000u);

  EXPECT_EQ(ReadU16(*view, 0x10000000), 0x5A4D);                       // "MZ"
  EXPECT_EQ(ReadU32(*view, 0x10000000 + kPeHeaderOffset), 0x00004550u);  // "PE\0\0"
  EXPECT_EQ(ReadU32(*view, 0x10001000), 0xC3EC8B55u);  // .text from its raw data
  EXPECT_EQ(ReadU8(*view, 0x10002000), 0x77);          // .data
  EXPECT_EQ(ReadU8(*view, 0x100022FF), 0x77);
  EXPECT_EQ(ReadU8(*view, 0x10002300), 0x00);          // past the raw data: zeros
  EXPECT_EQ(ReadU8(*view, 0x100047FF), 0x00);          // the uninitialised tail's end
  EXPECT_EQ(ReadU8(*view, 0x10004FFF), 0x00);          // and its page's
}

TEST(ImageFileViewTest, IsSearchedWholeAtItsBaseButNotWhenBasedAtZero) {
  const Bytes file = TwoSectionDll();
  const ParsedView view = Parse(file);
  ASSERT_TRUE(view);
  const std::optional<ImageRange> range = view->SearchRange();
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, 0x10000000u);
  EXPECT_EQ(range->end, 0x10005FFFu);  // SizeOfImage 0x6000, last byte inclusive

  Bytes atZero = file;
  Put32(atZero, kOptionalHeaderOffset + 0x1C, 0);  // ImageBase
  const ParsedView moved = Parse(atZero);
  ASSERT_TRUE(moved);  // laid out, only not searchable
  EXPECT_FALSE(moved->SearchRange());
}

TEST(ImageFileViewTest, ReadsFailOutsideTheImageAndInGaps) {
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes(16, 0x90));
  pe.AddSection(".hidden", kScnData, Bytes(16, 0x11));  // grants no access at all
  pe.AddSection(".data", kScnData | kScnRead, Bytes(16, 0x22));
  const Bytes file = pe.Build();
  const ParsedView view = Parse(file);
  ASSERT_TRUE(view);
  const struct {
    std::uint32_t address;
    bool readable;
  } cases[] = {
      {0x0FFFFFFF, false},  // below the image
      {0x10000000, true},   // headers
      {0x10000FFF, true},   // the headers' page, zeros past SizeOfHeaders
      {0x10001000, true},   // .text
      {0x10001FFF, true},   // .text's last page, zero-filled
      {0x10002000, false},  // .hidden: PAGE_NOACCESS
      {0x10002FFF, false},
      {0x10003000, true},   // .data
      {0x10003FFF, true},
      {0x10004000, false},  // past SizeOfImage
      {0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ReadU8(*view, c.address).has_value(), c.readable);
  }
  // A read that runs from readable bytes into the hole fails as a whole.
  std::uint8_t bytes[8];
  EXPECT_FALSE(ReadBytes(*view, 0x10001FFC, 8, bytes));
  EXPECT_EQ(ReadCString(*view, 0x10003000), std::string(16, '\x22'));
}

TEST(ImageFileViewTest, HoldsTheFilesBytesAndNotTheZerosItSupplies) {
  // TwoSectionDll: headers 0x400 bytes in its first page; .text 0x200 bytes of the file in
  // its page; .data 0x400 bytes of the file and zeros to 0x5000; then .edata.
  const ParsedView view = Parse(TwoSectionDll());
  ASSERT_TRUE(view);
  // A flat file: whole pages of raw data, so the sections' file bytes meet.
  PeBuilder pe;
  pe.flat = true;
  pe.AddSection(".text", kScnText, Bytes(0x1000, 0x90));
  pe.AddSection(".data", kScnData | kScnRead, Bytes(0x10, 0x33));
  const ParsedView flat = Parse(pe.Build());
  ASSERT_TRUE(flat);
  const struct {
    const char* name;
    const ParsedView& view;
    std::uint32_t address;
    std::uint32_t size;
    bool held;
  } cases[] = {
      {"the headers", view, 0x10000000, 0x400, true},
      {"the headers and a zero after them", view, 0x10000000, 0x401, false},
      {"a zero after the headers", view, 0x10000400, 1, false},
      {".text's bytes", view, 0x10001000, 0x200, true},
      {".text's last byte and a zero", view, 0x100011FF, 2, false},
      {".data's last byte", view, 0x100023FF, 1, true},
      {".data's uninitialised tail", view, 0x10002400, 28, false},
      {"its last byte", view, 0x10004FFF, 1, false},
      {"below the image", view, 0x0FFFFFFF, 1, false},
      {"past the image", view, 0x10006000, 1, false},
      {"no bytes at all", view, 0x10002400, 0, true},
      {"across two sections whose bytes meet", flat, 0x10001FFE, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Holds(*c.view, c.address, c.size), c.held);
  }
  // What is not held still reads as zeros, and a span of them tells the length of its run.
  EXPECT_EQ(ReadU32(*view, 0x10002400), 0u);
  EXPECT_EQ(view->Readable(0x10002400).fill, 0x5000u - 0x2400u);
  EXPECT_EQ(view->Readable(0x10002000).fill, 0u);
}

TEST(ImageFileViewTest, ZeroVirtualSizeTakesTheRawSize) {
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes(0x1800, 0x90));
  Bytes file = pe.Build();
  Put32(file, PeBuilder::SectionHeaderOffset(0) + 0x08, 0);  // VirtualSize
  const ParsedView view = Parse(file);
  ASSERT_TRUE(view);
  EXPECT_EQ(ReadU8(*view, 0x10001000 + 0x17FF), 0x90);
  EXPECT_EQ(ReadU8(*view, 0x10001000 + 0x1800), 0x00);  // to the end of its page
  EXPECT_TRUE(ReadU8(*view, 0x10002FFF));
}

TEST(ImageFileViewTest, RawDataIsCutToTheVirtualSizeAndRoundedAsTheLoaderDoes) {
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes(0x200, 0x90), 0x10);
  pe.AddSection(".data", kScnData | kScnRead, Bytes(0x200, 0x33));
  Bytes file = pe.Build();
  // Raw data of .data at an unaligned pointer: the loader reads from the 512-byte boundary
  // below it.
  const std::uint32_t header = PeBuilder::SectionHeaderOffset(1);
  const std::uint32_t pointer = Get32(file, header + 0x14);
  file[pointer] = 0x44;
  Put32(file, header + 0x14, pointer + 0x20);
  Put32(file, header + 0x10, 0x1E0);  // SizeOfRawData, still inside the file
  const ParsedView view = Parse(file);
  ASSERT_TRUE(view);
  EXPECT_EQ(ReadU8(*view, 0x10002000), 0x44);
  // .text maps a whole page of its raw data although only 0x10 bytes are its own.
  EXPECT_EQ(ReadU8(*view, 0x10001010), 0x90);
  EXPECT_EQ(ReadU8(*view, 0x100011FF), 0x90);
  EXPECT_EQ(ReadU8(*view, 0x10001200), 0x00);
}

TEST(ImageFileViewTest, EachMalformedFileGivesItsOwnError) {
  const Bytes good = TwoSectionDll();
  const auto with = [&good](std::uint32_t at, std::uint32_t value, int width = 4) {
    Bytes file = good;
    if (width == 2) {
      Put16(file, at, static_cast<std::uint16_t>(value));
    } else {
      Put32(file, at, value);
    }
    return file;
  };
  const std::uint32_t pe = kPeHeaderOffset;
  const std::uint32_t lastSection = PeBuilder::SectionHeaderOffset(2);
  const struct {
    const char* name;
    Bytes file;
    ImageFileErrorKind kind;
    const char* message;
  } cases[] = {
      {"empty", Bytes{}, ImageFileErrorKind::kTooShort, "too short for its headers (0 bytes)"},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o'}, ImageFileErrorKind::kNoDosSignature,
       "no MZ signature: not a Windows library"},
      {"e_lfanew past the end", with(0x3C, 0x7FFFFFF0), ImageFileErrorKind::kLfanewOutsideFile,
       "the PE header offset 0x7FFFFFF0 lies outside the file"},
      {"no PE signature", with(pe, 0x00004551), ImageFileErrorKind::kNoPeSignature,
       "no PE signature where the header offset points"},
      {"AMD64 machine", with(pe + 4, 0x8664, 2), ImageFileErrorKind::k64BitImage, "64-bit image"},
      {"PE32+ header", with(kOptionalHeaderOffset, 0x020B, 2), ImageFileErrorKind::k64BitImage,
       "64-bit image"},
      {"ARM machine", with(pe + 4, 0x01C4, 2), ImageFileErrorKind::kNotX86,
       "not a 32-bit x86 image (machine 0x01C4, optional header magic 0x010B)"},
      {"ROM optional header", with(kOptionalHeaderOffset, 0x0107, 2), ImageFileErrorKind::kNotX86,
       "not a 32-bit x86 image (machine 0x014C, optional header magic 0x0107)"},
      {"65535 sections", with(pe + 6, 0xFFFF, 2), ImageFileErrorKind::kSectionTableOutside,
       "the section table (65535 sections) runs past the end of the file"},
      {"table past SizeOfHeaders", with(kOptionalHeaderOffset + 0x3C, 0x180),
       ImageFileErrorKind::kSectionTableOutside,
       "the section table (3 sections) runs past the headers"},
      {"SizeOfHeaders past the end", with(kOptionalHeaderOffset + 0x3C, 0x100000),
       ImageFileErrorKind::kTooShort, "too short for its headers (3072 bytes)"},
      {"raw data past the end", with(lastSection + 0x10, 0x10000),
       ImageFileErrorKind::kSectionOutsideFile,
       "section 3 has raw bytes at 0x00000A00+0x00010000, past the end of the file"},
      {"raw pointer past the end", with(lastSection + 0x14, 0xFFFFFE00),
       ImageFileErrorKind::kSectionOutsideFile,
       "section 3 has raw bytes at 0xFFFFFE00+0x00000200, past the end of the file"},
  };
  ASSERT_TRUE(Parse(good));
  ASSERT_EQ(good.size(), 3072u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFileError error{};
    EXPECT_FALSE(Parse(c.file, &error));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(ImageFileViewTest, EveryCutOfAValidFileFailsCleanly) {
  const Bytes good = TwoSectionDll();
  ASSERT_TRUE(Parse(good));
  // Every cut inside the headers (which hold the section table) and every cut inside the
  // sections' raw data fails; none is taken for an image.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    ImageFileError error{};
    EXPECT_FALSE(Parse(cut, &error));
    EXPECT_FALSE(error.message.empty());
    if (length >= 2 && length < kHeadersSize) {
      EXPECT_TRUE(error.kind == ImageFileErrorKind::kTooShort ||
                  error.kind == ImageFileErrorKind::kLfanewOutsideFile ||
                  error.kind == ImageFileErrorKind::kSectionTableOutside);
    }
  }
}

TEST(ImageFileViewTest, ManySectionsAreAcceptedAndReadOnlyOnce) {
  // 65,535 sections of no size, all in the file: accepted as the loader accepts them, and
  // laid out by reading the section table and nothing past it.
  PeBuilder pe;
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  Bytes file = pe.Build();
  const std::uint32_t count = 0xFFFF;
  const std::uint32_t headersSize = kSectionTableOffset + 40 * count;
  file.resize(headersSize + 0x200, 0);
  Put16(file, kPeHeaderOffset + 6, static_cast<std::uint16_t>(count));
  Put32(file, kOptionalHeaderOffset + 0x3C, headersSize);
  for (std::uint32_t s = 1; s < count; ++s) {
    Put32(file, PeBuilder::SectionHeaderOffset(s) + 0x0C, 0x2000 + s);  // VirtualAddress
    Put32(file, PeBuilder::SectionHeaderOffset(s) + 0x24, kScnRead);
  }
  Put32(file, PeBuilder::SectionHeaderOffset(0) + 0x14, headersSize);  // .text's raw data
  ImageFileError error{};
  const ParsedView view = Parse(file, &error);
  ASSERT_TRUE(view) << error.message;
  // A few reads per section (the header reader asks e_lfanew and SizeOfOptionalHeader again
  // for each), and none past the headers.
  EXPECT_LE(view.source->reads, std::uint64_t{4} * count + 32);
  EXPECT_LT(view.source->furthest, headersSize);
  EXPECT_TRUE(ReadU8(*view, 0x10000000));
}

TEST(ImageFileViewTest, HeadersClaimingAHugeImageReadNoMoreThanTheFile) {
  Bytes file = TwoSectionDll();
  Put32(file, kOptionalHeaderOffset + 0x38, 0xFFFFFFFF);  // SizeOfImage
  Put32(file, kOptionalHeaderOffset + 0x1C, 0xFFFF0000);  // ImageBase near the top
  Put32(file, PeBuilder::SectionHeaderOffset(1) + 0x08, 0xF0000000);  // VirtualSize
  const ParsedView view = Parse(file);
  ASSERT_TRUE(view);
  // Laying out a 4 GiB image read its headers and no section's bytes.
  EXPECT_LT(view.source->furthest, std::uint64_t{kHeadersSize});
  // The .data section's zeros reach the top of the address space and stop there.
  EXPECT_EQ(ReadU8(*view, 0xFFFFFFFF), 0x00);
  const ByteSpan span = view->Readable(0xFFFF2300);
  EXPECT_GT(span.size, 0u);
  EXPECT_LE(span.size, 0xDD00u);
}

TEST(ImageFileViewTest, AFileThatFailsWhileItsHeadersAreReadIsAReadError) {
  const Bytes good = TwoSectionDll();
  for (const std::uint64_t failFrom : {std::uint64_t{0}, std::uint64_t{0x3C}, std::uint64_t{kPeHeaderOffset},
                                       std::uint64_t{PeBuilder::SectionHeaderOffset(1)}}) {
    SCOPED_TRACE(failFrom);
    CountingSource source(good);
    source.failFrom = failFrom;
    ImageFileError error{};
    EXPECT_FALSE(ImageFileView::Parse(source, &error));
    EXPECT_EQ(error.kind, ImageFileErrorKind::kCannotRead);
    EXPECT_EQ(error.message, "changed while it was read");
  }
  // A failure in a section's bytes shows when they are read, not when the file is laid out.
  CountingSource source(good);
  source.failFrom = kHeadersSize;
  ImageFileError error{};
  const std::optional<ImageFileView> view = ImageFileView::Parse(source, &error);
  ASSERT_TRUE(view) << error.message;
  EXPECT_FALSE(ReadU8(*view, 0x10001000));
  EXPECT_EQ(source.failure(), "changed while it was read");
}



}  // namespace
}  // namespace l2bi
