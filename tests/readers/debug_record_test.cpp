// ReadDebugRecord on images laid out in byte buffers: the CodeView entry it takes, the
// records it reads, what malformed directories give, and that a cut image gives none or
// the same facts, never others.
#include "image/debug_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "support/counting_view.h"
#include "readers/reader_image.h"
#include "support/counting_source.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kCodeView = 2;   // IMAGE_DEBUG_TYPE_CODEVIEW
constexpr std::uint32_t kFpo = 3;        // IMAGE_DEBUG_TYPE_FPO
constexpr std::uint32_t kPogo = 13;      // IMAGE_DEBUG_TYPE_POGO
constexpr std::uint32_t kRepro = 16;     // IMAGE_DEBUG_TYPE_REPRO
constexpr std::uint32_t kDirectory = 0x100;
constexpr std::uint32_t kRecord = 0x200;
constexpr std::uint32_t kImageSize = 0x400;
constexpr std::uint32_t kStamp = 0x53A1B2C3;

struct Case {
  const char* name;
  std::function<void(ReaderImage&)> build;
  DataDirectory directory;
  std::optional<std::string> pdbPath;
  std::optional<std::uint32_t> debugTimestamp;
};

// A CodeView entry at index `index` of the directory whose record `record` lies at kRecord.
void PutCodeView(ReaderImage& image, const ByteVector& record, std::uint32_t stamp = kStamp,
                 std::uint32_t index = 0) {
  PutDebugEntry(image, kDirectory, index, kCodeView, stamp,
                static_cast<std::uint32_t>(record.size()), kRecord);
  image.Put(kRecord, record);
}

void Check(const Case& row, std::uint32_t sizeOfImage = kImageSize) {
  SCOPED_TRACE(row.name);
  ReaderImage image(kImageSize);
  row.build(image);
  const BufferMemory memory = image.Memory();
  const DebugRecord record = ReadDebugRecord(memory, {image.base, sizeOfImage}, row.directory);
  EXPECT_EQ(record.pdbPath, row.pdbPath);
  EXPECT_EQ(record.debugTimestamp, row.debugTimestamp);
}

TEST(ReadDebugRecordTest, TakesThePathAndStampOfTheFirstCodeViewEntry) {
  const std::string cyrillic1251 = "D:\\\xD1\xE1\xEE\xF0\xEA\xE0\\Engine.pdb";  // "Сборка" in code page 1251
  const Case cases[] = {
      {"an RSDS record",
       [](ReaderImage& image) { PutCodeView(image, RsdsRecord("D:\\L2\\Engine.pdb")); },
       {kDirectory, 28}, "D:\\L2\\Engine.pdb", kStamp},
      {"an NB10 record",
       [](ReaderImage& image) { PutCodeView(image, Nb10Record("C:\\build\\Core.pdb")); },
       {kDirectory, 28}, "C:\\build\\Core.pdb", kStamp},
      {"the path's bytes are kept as the file holds them",
       [&](ReaderImage& image) { PutCodeView(image, RsdsRecord(cyrillic1251)); },
       {kDirectory, 28}, cyrillic1251, kStamp},
      {"an empty path is a path",
       [](ReaderImage& image) { PutCodeView(image, RsdsRecord("")); },
       {kDirectory, 28}, "", kStamp},
      {"entries of other types before it do not lend it their stamps",
       [](ReaderImage& image) {
         PutDebugEntry(image, kDirectory, 0, kPogo, 0x11111111, 0x20, kRecord + 0x100);
         PutDebugEntry(image, kDirectory, 1, kFpo, 0x22222222, 0x20, kRecord + 0x100);
         PutCodeView(image, RsdsRecord("x.pdb"), kStamp, 2);
       },
       {kDirectory, 3 * 28}, "x.pdb", kStamp},
      {"a second CodeView entry is not read",
       [](ReaderImage& image) {
         PutCodeView(image, RsdsRecord("first.pdb"), kStamp, 0);
         PutDebugEntry(image, kDirectory, 1, kCodeView, 0x22222222, 0x20, kRecord + 0x100);
         image.Put(kRecord + 0x100, RsdsRecord("second.pdb"));
       },
       {kDirectory, 2 * 28}, "first.pdb", kStamp},
      {"a directory without a CodeView entry gives neither",
       [](ReaderImage& image) {
         PutDebugEntry(image, kDirectory, 0, kPogo, 0x11111111, 0x20, kRecord);
         PutDebugEntry(image, kDirectory, 1, kRepro, 0x22222222, 0, 0);
         image.Put(kRecord, RsdsRecord("pogo.pdb"));
       },
       {kDirectory, 2 * 28}, std::nullopt, std::nullopt},
      {"a record that is not mapped gives the stamp alone",
       [](ReaderImage& image) {
         PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp, 0x30, 0);
       },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a record of another format gives the stamp alone",
       [](ReaderImage& image) {
         ByteVector record = RsdsRecord("x.pdb");
         record[3] = 'T';  // "RSDT"
         PutCodeView(image, record);
       },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a stamp of 0 is no date",
       [](ReaderImage& image) { PutCodeView(image, RsdsRecord("x.pdb"), 0); },
       {kDirectory, 28}, "x.pdb", std::nullopt},
      {"a size that is not a multiple of an entry reads the whole entries",
       [](ReaderImage& image) { PutCodeView(image, RsdsRecord("x.pdb")); },
       {kDirectory, 28 + 27}, "x.pdb", kStamp},
  };
  for (const Case& row : cases) Check(row);
}

TEST(ReadDebugRecordTest, MalformedDirectoriesAndRecordsGiveNoneOrTheSoundPart) {
  const Case cases[] = {
      {"no directory", [](ReaderImage& image) { PutCodeView(image, RsdsRecord("x.pdb")); },
       {0, 28}, std::nullopt, std::nullopt},
      {"an empty directory", [](ReaderImage& image) { PutCodeView(image, RsdsRecord("x.pdb")); },
       {kDirectory, 0}, std::nullopt, std::nullopt},
      {"a directory shorter than an entry",
       [](ReaderImage& image) { PutCodeView(image, RsdsRecord("x.pdb")); },
       {kDirectory, 27}, std::nullopt, std::nullopt},
      {"a directory that starts at the image's end", [](ReaderImage&) {},
       {kImageSize, 28}, std::nullopt, std::nullopt},
      {"a directory far past the image", [](ReaderImage&) {},
       {0xFFFFFFF0, 28}, std::nullopt, std::nullopt},
      {"an entry cut by the image's end",
       [](ReaderImage& image) {
         PutDebugEntry(image, kImageSize - 28, 0, kCodeView, kStamp, 0x20, kRecord);
       },
       {kImageSize - 28, 56}, std::nullopt, kStamp},
      {"a huge size over a good first entry",
       [](ReaderImage& image) { PutCodeView(image, RsdsRecord("x.pdb")); },
       {kDirectory, 0xFFFFFFFF}, "x.pdb", kStamp},
      {"a record past the image",
       [](ReaderImage& image) { PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp, 0x30, kImageSize + 4); },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a record whose path runs past the image without its zero",
       [](ReaderImage& image) {
         ByteVector record = RsdsRecord("abc");
         record.pop_back();  // no zero
         PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp, 0x1000, kImageSize - 27);
         image.Put(kImageSize - 27, record);
       },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a record too short for its path's zero",
       [](ReaderImage& image) {
         const ByteVector record = RsdsRecord("abc");
         PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp,
                       static_cast<std::uint32_t>(record.size() - 1), kRecord);
         image.Put(kRecord, record);
       },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a record that holds its header alone",
       [](ReaderImage& image) {
         PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp, 24, kRecord);
         image.Put(kRecord, RsdsRecord("abc"));
       },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a record of no bytes",
       [](ReaderImage& image) {
         PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp, 0, kRecord);
         image.Put(kRecord, RsdsRecord("abc"));
       },
       {kDirectory, 28}, std::nullopt, kStamp},
      {"a record size far larger than the path",
       [](ReaderImage& image) {
         PutDebugEntry(image, kDirectory, 0, kCodeView, kStamp, 0xFFFFFFFF, kRecord);
         image.Put(kRecord, RsdsRecord("abc"));
       },
       {kDirectory, 28}, "abc", kStamp},
  };
  for (const Case& row : cases) Check(row);
}

TEST(ReadDebugRecordTest, ReadsNothingPastSizeOfImageEvenWhereTheViewHasBytes) {
  ReaderImage image(kImageSize);
  PutCodeView(image, RsdsRecord("D:\\L2\\Engine.pdb"));
  const BufferMemory memory = image.Memory();
  // The record's zero lies past the image's claimed end: the path is not read.
  const std::uint32_t pathEnd = kRecord + static_cast<std::uint32_t>(RsdsRecord("D:\\L2\\Engine.pdb").size());
  EXPECT_EQ(ReadDebugRecord(memory, {image.base, pathEnd - 1}, {kDirectory, 28}).pdbPath, std::nullopt);
  EXPECT_EQ(ReadDebugRecord(memory, {image.base, pathEnd}, {kDirectory, 28}).pdbPath, "D:\\L2\\Engine.pdb");
  // The directory's entry past the claimed end is not read either.
  EXPECT_EQ(ReadDebugRecord(memory, {image.base, kDirectory + 27}, {kDirectory, 28}).debugTimestamp, std::nullopt);
}

TEST(ReadDebugRecordTest, AHugeClaimedDirectoryCostsOnlyTheBytesThatCanBeRead) {
  // 64 KiB of zero entries (type 0) readable, then nothing, in an image that claims 4 GiB.
  ReaderImage image(0x10000);
  const BufferMemory memory = image.Memory();
  const CountingView counting(memory);
  const DebugRecord record = ReadDebugRecord(counting, {image.base, 0xFFFFFFFF}, {0x10, 0xFFFFFFFF});
  EXPECT_EQ(record.pdbPath, std::nullopt);
  EXPECT_EQ(record.debugTimestamp, std::nullopt);
  EXPECT_LE(counting.calls(), 4 * (0x10000 / 28 + 2));
}

TEST(ReadDebugRecordTest, AFileThatClaimsGigabytesCostsOnlyTheBytesItHolds) {
  // A 4 KiB file laid out as an image: its 3 KiB section of zeros is held, and the section's
  // uninitialised zeros, up to SizeOfImage, are the view's own. Zeros read as entries of
  // type 0, so every entry that is read is walked past.
  constexpr std::uint32_t kHeld = 0x1000 + 0xC00;  // the section's raw data ends here
  const struct {
    const char* name;
    std::uint32_t sizeOfImage;
    DataDirectory directory;
    std::uint64_t entries;  // the ones the file holds from the directory on
  } cases[] = {
      {"the file the fuzzer found: the directory in the section's zeros", 0xFFFE0000,
       {0x7F000000, 0x683AA6FF}, 0},
      {"its first entry held, the rest claimed", 0xFFFE0000, {kHeld - 28, 0xFFFFFFFF}, 1},
      {"one byte short of a held entry", 0xFFFE0000, {kHeld - 27, 0xFFFFFFFF}, 0},
      {"the whole raw data, and gigabytes claimed after it", 0xFFFE0000, {0x1000, 0xFFFFFFFF},
       0xC00 / 28},
      {"the whole raw data in an image of 8 KiB", 0x2000, {0x1000, 0xFFFFFFFF}, 0xC00 / 28},
  };
  std::vector<std::uint64_t> calls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = ClaimingLibrary(c.sizeOfImage);
    ASSERT_EQ(file.size(), 4096u);
    SetDataDirectory(file, kDebugDirectoryIndex, c.directory.rva, c.directory.size);
    CountingSource source(file);
    ImageFileError error{};
    const std::optional<ImageFileView> view = ImageFileView::Parse(source, &error);
    ASSERT_TRUE(view) << error.message;
    ASSERT_EQ(view->sizeOfImage(), c.sizeOfImage);
    const std::optional<DataDirectory> directory = view->headers().DataDirectoryEntry(kDebugDirectoryIndex);
    ASSERT_TRUE(directory);

    const CountingView counting(*view);
    const DebugRecord record = ReadDebugRecord(counting, view->extent(), *directory);
    EXPECT_EQ(record.pdbPath, std::nullopt);
    EXPECT_EQ(record.debugTimestamp, std::nullopt);
    // Two reads for each entry held (is it held, its type) and at most two for the one that
    // is not: whatever the directory and the image claim, the count follows the file's bytes.
    EXPECT_LE(counting.calls(), 2 * c.entries + 2);
    EXPECT_GE(counting.calls(), c.entries);
    calls.push_back(counting.calls());
  }
  // The same bytes held under claims of 4 GiB and of 8 KiB: the same work.
  EXPECT_EQ(calls[3], calls[4]);
}

TEST(ReadDebugRecordTest, ACutImageGivesNoneOrTheWholeImagesFacts) {
  constexpr std::uint32_t kSize = 0x80;
  const std::string path = "D:\\L2\\Engine.pdb";
  const ByteVector record = RsdsRecord(path);
  ReaderImage image(kSize);
  image.Put32(0x00, 0xCCCCCCCC);  // anything before the directory
  PutDebugEntry(image, 0x08, 0, kCodeView, kStamp, static_cast<std::uint32_t>(record.size()), 0x24);
  image.Put(0x24, record);
  const std::uint32_t recordEnd = 0x24 + static_cast<std::uint32_t>(record.size());
  ASSERT_LE(recordEnd, kSize);

  for (std::uint32_t keep = 0; keep <= kSize; ++keep) {
    SCOPED_TRACE("cut at " + std::to_string(keep));
    const BufferMemory cut = image.Memory(keep);
    // The view ends early but the image claims its whole size ...
    const DebugRecord viewCut = ReadDebugRecord(cut, {image.base, kSize}, {0x08, 28});
    // ... or the image itself ends there.
    const DebugRecord imageCut = ReadDebugRecord(cut, {image.base, keep}, {0x08, 28});
    // An entry is read only where the view holds all of it; the path needs its record up
    // to its zero.
    EXPECT_EQ(viewCut.debugTimestamp.has_value(), keep >= 0x08 + 28);
    EXPECT_EQ(imageCut.debugTimestamp.has_value(), keep >= 0x08 + 28);
    EXPECT_EQ(viewCut.pdbPath.has_value(), keep >= recordEnd);
    EXPECT_EQ(imageCut.pdbPath.has_value(), keep >= recordEnd);
    for (const DebugRecord& result : {viewCut, imageCut}) {
      if (result.debugTimestamp) {
        EXPECT_EQ(*result.debugTimestamp, kStamp);
      }
      if (result.pdbPath) {
        EXPECT_EQ(*result.pdbPath, path);
      }
    }
  }
}

}  // namespace
}  // namespace l2bi
