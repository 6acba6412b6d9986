// ReadVersionStrings on images laid out in byte buffers: the walk of the resource tree,
// the blocks of VS_VERSIONINFO and their values, what malformed trees and blocks give, and
// that a cut image gives none or the same strings, never others.
#include "image/version_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr std::uint32_t kTree = 0x100;
constexpr std::uint32_t kImageSize = 0x1000;
constexpr std::uint32_t kSubdirectory = 0x80000000;
const std::optional<std::string> kNone;

struct Expected {
  std::optional<std::string> fileVersion;
  std::optional<std::string> productVersion;
  std::optional<std::string> productName;
};

std::vector<VersionNode> UsualStrings() {
  return {VersionString("CompanyName", u"NCsoft Corporation"),
          VersionString("FileVersion", u"1.0.0.1"),
          VersionString("ProductName", u"Lineage II"),
          VersionString("ProductVersion", u"2.5.0.0")};
}

VersionStrings Read(const ReaderImage& image, DataDirectory directory = {kTree, 0x800}) {
  const BufferMemory memory = image.Memory();
  return ReadVersionStrings(memory, {image.base, image.sizeOfImage()}, directory);
}

void ExpectStrings(const VersionStrings& actual, const Expected& expected) {
  EXPECT_EQ(actual.fileVersion, expected.fileVersion);
  EXPECT_EQ(actual.productVersion, expected.productVersion);
  EXPECT_EQ(actual.productName, expected.productName);
}

// A version resource of the usual tree, holding `root`.
ReaderImage ImageWith(const VersionNode& root) {
  ReaderImage image(kImageSize);
  PutVersionTree(image, kTree, LayOut(root));
  return image;
}

// The offset of the block whose key is `key` in laid-out bytes (its key follows the
// block's 6-byte header); the test fails when there is none.
std::uint32_t BlockAt(const ByteVector& bytes, const std::string& key) {
  ByteVector pattern;
  for (const char c : key) pattern.insert(pattern.end(), {static_cast<std::uint8_t>(c), 0});
  pattern.insert(pattern.end(), {0, 0});
  for (std::size_t at = 6; at + pattern.size() <= bytes.size(); at += 2) {
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + at)) {
      return static_cast<std::uint32_t>(at - 6);
    }
  }
  ADD_FAILURE() << "no block " << key;
  return 0;
}

TEST(ReadVersionStringsTest, ReadsTheThreeStringsOfTheFirstStringTable) {
  struct Case {
    const char* name;
    VersionNode root;
    Expected expected;
  };
  VersionNode binaryString{"ProductName", 0, 0, Utf16(u"Lineage II"), {}};
  binaryString.value.insert(binaryString.value.end(), {0, 0});
  binaryString.valueLength = static_cast<std::uint16_t>(binaryString.value.size());  // bytes
  VersionNode cutByLength = VersionString("FileVersion", u"1.0.0.1junk");
  cutByLength.valueLength = 7;  // no zero among the 7 units
  VersionNode cutByZero{"FileVersion", 1, 12, Utf16(std::u16string(u"1.0\0garbage!", 12)), {}};
  VersionNode lengthPastBlock{"ProductVersion", 1, 0xFFFF, Utf16(u"2.5"), {}};  // no zero, long length
  VersionNode emptyWithoutZero{"ProductName", 1, 0, {}, {}};

  VersionNode twoTables = VersionInfo(UsualStrings());
  twoTables.children[0].children.push_back(
      VersionNode{"041904b0", 1, 0, {}, {VersionString("ProductName", u"Другой")}});
  twoTables.children[0].children[0].children.erase(twoTables.children[0].children[0].children.begin() + 2);
  VersionNode varFirst = VersionInfo(UsualStrings());
  std::swap(varFirst.children[0], varFirst.children[1]);

  const Case cases[] = {
      {"the usual resource", VersionInfo(UsualStrings()), {"1.0.0.1", "2.5.0.0", "Lineage II"}},
      {"keys in another order among others",
       VersionInfo({VersionString("ProductVersion", u"9"), VersionString("Comments", u"c"),
                    VersionString("ProductName", u"P"), VersionString("FileVersion", u"8")}),
       {"8", "9", "P"}},
      {"a key that is missing", VersionInfo({VersionString("FileVersion", u"1")}), {"1", kNone, kNone}},
      {"no strings at all", VersionInfo({}), {kNone, kNone, kNone}},
      {"an empty value", VersionInfo({VersionString("FileVersion", u"")}), {"", kNone, kNone}},
      {"an empty value without its zero", VersionInfo({emptyWithoutZero}), {kNone, kNone, ""}},
      {"text beyond Latin",
       VersionInfo({VersionString("ProductName", u"Линейка II · 天堂II \U0001F409")}),
       {kNone, kNone, "Линейка II · 天堂II \U0001F409"}},
      {"lone surrogates",
       VersionInfo({VersionString("FileVersion", u"a\xD800z"), VersionString("ProductVersion", u"\xDC00"),
                    VersionString("ProductName", u"x\xD83D")}),
       {"a\uFFFDz", "\uFFFD", "x\uFFFD"}},
      {"a value that ends at its length", VersionInfo({cutByLength}), {"1.0.0.1", kNone, kNone}},
      {"a value that ends at its zero", VersionInfo({cutByZero}), {"1.0", kNone, kNone}},
      {"a value whose length runs past its block", VersionInfo({lengthPastBlock}), {kNone, "2.5", kNone}},
      {"a value of the binary type, its length in bytes", VersionInfo({binaryString}), {kNone, kNone, "Lineage II"}},
      {"keys in another case",
       VersionInfo({VersionString("FILEVERSION", u"1"), VersionString("productversion", u"2")}),
       {"1", "2", kNone}},
      {"the first of two equal keys",
       VersionInfo({VersionString("FileVersion", u"first"), VersionString("FileVersion", u"second")}),
       {"first", kNone, kNone}},
      {"the first string table, not the second", twoTables, {"1.0.0.1", "2.5.0.0", kNone}},
      {"VarFileInfo before StringFileInfo", varFirst, {"1.0.0.1", "2.5.0.0", "Lineage II"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ExpectStrings(Read(ImageWith(row.root)), row.expected);
  }
}

TEST(ReadVersionStringsTest, FollowsTheFirstNameAndTheFirstLanguage) {
  // RT_VERSION has names 1 and 2; name 1 has languages 0x404 and 0x409; each leads to a
  // resource of its own.
  ReaderImage image(kImageSize);
  const ByteVector first = LayOut(VersionInfo({VersionString("ProductName", u"first")}));
  const ByteVector otherLanguage = LayOut(VersionInfo({VersionString("ProductName", u"language")}));
  const ByteVector otherName = LayOut(VersionInfo({VersionString("ProductName", u"name")}));
  PutResourceDirectory(image, kTree, 0, {{16, kSubdirectory | 0x18}});
  PutResourceDirectory(image, kTree + 0x18, 0, {{1, kSubdirectory | 0x30}, {2, kSubdirectory | 0x50}});
  PutResourceDirectory(image, kTree + 0x30, 0, {{0x404, 0x70}, {0x409, 0x80}});
  PutResourceDirectory(image, kTree + 0x50, 0, {{0x409, 0x90}});
  const std::uint32_t data[] = {0x400, 0x600, 0x800};
  const ByteVector* blocks[] = {&first, &otherLanguage, &otherName};
  for (int i = 0; i < 3; ++i) {
    image.Put32(kTree + 0x70 + 0x10 * i, data[i]);
    image.Put32(kTree + 0x74 + 0x10 * i, static_cast<std::uint32_t>(blocks[i]->size()));
    image.Put(data[i], *blocks[i]);
  }
  EXPECT_EQ(Read(image).productName, "first");
}

TEST(ReadVersionStringsTest, MalformedTreesAndBlocksGiveNoneOrTheSoundPart) {
  struct Case {
    const char* name;
    std::function<void(ReaderImage&, const VersionTree&)> breakIt;
    DataDirectory directory;
    Expected expected;
  };
  const Expected none{kNone, kNone, kNone};
  const Expected all{"1.0.0.1", "2.5.0.0", "Lineage II"};
  // Where the blocks lie in the laid-out usual resource.
  const ByteVector usual = LayOut(VersionInfo(UsualStrings()));
  const std::uint32_t stringFileInfo = BlockAt(usual, "StringFileInfo");
  const std::uint32_t table = BlockAt(usual, "040904b0");
  const std::uint32_t secondString = BlockAt(usual, "FileVersion");

  const Case cases[] = {
      {"the whole tree, unbroken", [](ReaderImage&, const VersionTree&) {}, {kTree, 0x800}, all},
      {"no resource directory", [](ReaderImage&, const VersionTree&) {}, {0, 0x800}, none},
      {"no RT_VERSION type",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.root + 0x10 + 16, 17); },
       {kTree, 0x800}, none},
      {"RT_VERSION as a name, not an ID",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.root + 0x10 + 16, kSubdirectory | 16); },
       {kTree, 0x800}, none},
      {"the type's entry leads to data, not a directory",
       [](ReaderImage& image, const VersionTree& tree) {
         image.Put32(tree.root + 0x10 + 20, tree.dataEntry - kTree);
       },
       {kTree, 0x800}, none},
      {"the name's entry leads to data, not a directory",
       [](ReaderImage& image, const VersionTree& tree) {
         image.Put32(tree.names + 0x14, tree.dataEntry - kTree);
       },
       {kTree, 0x800}, none},
      {"the language's entry marked as a directory",
       [](ReaderImage& image, const VersionTree& tree) {
         image.Put32(tree.languages + 0x14, kSubdirectory | (tree.dataEntry - kTree));
       },
       {kTree, 0x800}, none},
      {"the language's entry leads back to the root",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.languages + 0x14, kSubdirectory | 0); },
       {kTree, 0x800}, none},
      {"the name's directory leads to itself",
       [](ReaderImage& image, const VersionTree& tree) {
         image.Put32(tree.names + 0x14, kSubdirectory | (tree.names - kTree));
       },
       {kTree, 0x800}, none},
      {"a directory claiming 131070 entries in a small image",
       [](ReaderImage& image, const VersionTree& tree) {
         image.Put16(tree.root + 0x0C, 0xFFFF);
         image.Put16(tree.root + 0x0E, 0xFFFF);
       },
       {kTree, 0x800}, all},  // the entries that fit are looked at, RT_VERSION among them
      {"a subdirectory offset past the image",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.root + 0x10 + 20, kSubdirectory | 0x7FFFFFF0); },
       {kTree, 0x800}, none},
      {"the tree at the image's last bytes", [](ReaderImage&, const VersionTree&) {}, {kImageSize - 8, 8}, none},
      {"the data entry past the image",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.languages + 0x14, kImageSize); },
       {kTree, 0x800}, none},
      {"the data past the image",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.dataEntry, kImageSize + 0x10); },
       {kTree, 0x800}, none},
      {"the data running past the image's end",
       [&](ReaderImage& image, const VersionTree& tree) {
         image.Put(kImageSize - 0x40, ByteVector(usual.begin(), usual.begin() + 0x40));
         image.Put32(tree.dataEntry, kImageSize - 0x40);
       },
       {kTree, 0x800}, none},
      {"the data's size shorter than the block",
       [](ReaderImage& image, const VersionTree& tree) { image.Put32(tree.dataEntry + 4, 0x80); },
       {kTree, 0x800}, none},
      {"the root's length 0",
       [](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data, 0); },
       {kTree, 0x800}, none},
      {"the root's length shorter than its header",
       [](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data, 4); },
       {kTree, 0x800}, none},
      {"the root's key is not VS_VERSION_INFO",
       [](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + 6, 'X'); },
       {kTree, 0x800}, none},
      {"the root's key without its zero",
       [](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data, 6 + 2 * 15); },
       {kTree, 0x800}, none},
      {"StringFileInfo's length 0",
       [&](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + stringFileInfo, 0); },
       {kTree, 0x800}, none},
      {"StringFileInfo's length past the root",
       [&](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + stringFileInfo, 0x7FFF); },
       {kTree, 0x800}, none},
      {"the table's length 0",
       [&](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + table, 0); },
       {kTree, 0x800}, none},
      {"a string's length 0 ends the table there",
       [&](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + secondString, 0); },
       {kTree, 0x800}, none},
      {"a string's length past the table ends the table there",
       [&](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + secondString, 0x1000); },
       {kTree, 0x800}, none},
      {"a string's key without its zero ends the table there",
       [&](ReaderImage& image, const VersionTree& tree) { image.Put16(tree.data + secondString, 6 + 2 * 11); },
       {kTree, 0x800}, none},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ReaderImage image(kImageSize);
    const VersionTree tree = PutVersionTree(image, kTree, usual);
    row.breakIt(image, tree);
    ExpectStrings(Read(image, row.directory), row.expected);
  }
}

TEST(ReadVersionStringsTest, AStringBrokenAfterOthersKeepsTheOnesBeforeIt) {
  const ByteVector bytes = LayOut(VersionInfo({VersionString("FileVersion", u"1"),
                                               VersionString("ProductVersion", u"2"),
                                               VersionString("ProductName", u"3")}));
  ReaderImage image(kImageSize);
  const VersionTree tree = PutVersionTree(image, kTree, bytes);
  // The third string's length made 0: the walk stops there, the first two stay.
  image.Put16(tree.data + BlockAt(bytes, "ProductName"), 0);
  ExpectStrings(Read(image), {"1", "2", kNone});
}

TEST(ReadVersionStringsTest, ReadsNothingPastSizeOfImageEvenWhereTheViewHasBytes) {
  const ReaderImage image = ImageWith(VersionInfo(UsualStrings()));
  const BufferMemory memory = image.Memory();
  for (std::uint32_t claimed = 0; claimed <= kImageSize; claimed += 4) {
    SCOPED_TRACE("SizeOfImage " + std::to_string(claimed));
    const BufferMemory cut = image.Memory(claimed);
    const VersionStrings claimedOnly = ReadVersionStrings(memory, {image.base, claimed}, {kTree, 0x800});
    const VersionStrings cutToo = ReadVersionStrings(cut, {image.base, claimed}, {kTree, 0x800});
    EXPECT_EQ(claimedOnly.fileVersion, cutToo.fileVersion);
    EXPECT_EQ(claimedOnly.productVersion, cutToo.productVersion);
    EXPECT_EQ(claimedOnly.productName, cutToo.productName);
  }
}

TEST(ReadVersionStringsTest, ADirectoryEntryPastSizeOfImageIsNotRead) {
  // The language directory moved to the image's end: its header inside the image, its one
  // entry across the end. The view still has the entry's bytes; the reader must not use them.
  ReaderImage image(kImageSize);
  const VersionTree tree = PutVersionTree(image, kTree, LayOut(VersionInfo(UsualStrings())));
  const std::uint32_t moved = kImageSize - 0x40;
  PutResourceDirectory(image, moved, 0, {{0x409, tree.dataEntry - kTree}});
  image.Put32(tree.names + 0x14, kSubdirectory | (moved - kTree));
  const BufferMemory memory = image.Memory();
  const VersionStrings whole = ReadVersionStrings(memory, {image.base, kImageSize}, {kTree, 0x800});
  EXPECT_EQ(whole.productName, "Lineage II");
  const VersionStrings cut = ReadVersionStrings(memory, {image.base, moved + 0x10 + 4}, {kTree, 0x800});
  ExpectStrings(cut, {kNone, kNone, kNone});
}

TEST(ReadVersionStringsTest, AHugeClaimedDirectoryCostsOnlyTheBytesThatCanBeRead) {
  // A root of 131070 entries, none RT_VERSION, in an image that claims 4 GiB but holds 4 KiB.
  ReaderImage image(0x1000);
  PutResourceDirectory(image, 0x10, 0, {});
  image.Put16(0x10 + 0x0C, 0xFFFF);
  image.Put16(0x10 + 0x0E, 0xFFFF);
  const BufferMemory memory = image.Memory();
  const CountingView counting(memory);
  ExpectStrings(ReadVersionStrings(counting, {image.base, 0xFFFFFFFF}, {0x10, 0x100}), {kNone, kNone, kNone});
  EXPECT_LE(counting.calls(), 4 * (0x1000 / 8 + 2));
}

TEST(ReadVersionStringsTest, EntriesClaimedOverASectionsZerosAreNotWalked) {
  // A 4 KiB file laid out as a 4 GiB image: a root directory of 131070 entries at the end of
  // its section's bytes in the file, its first few entries held (zeros, no RT_VERSION), the
  // rest in the section's uninitialised zeros, which the view supplies.
  constexpr std::uint32_t kHeld = 0x1000 + 0xC00;  // RVA of the end of the section's raw data
  constexpr std::uint32_t kRawToFile = 0x1000 - 0x400;  // its RVA less its file offset
  for (const std::uint32_t heldEntries : {0u, 1u, 5u}) {
    SCOPED_TRACE(std::to_string(heldEntries) + " entries held");
    Bytes file = ClaimingLibrary();
    const std::uint32_t root = kHeld - 0x10 - 8 * heldEntries;
    Put16(file, root - kRawToFile + 0x0C, 0xFFFF);  // NumberOfNamedEntries
    Put16(file, root - kRawToFile + 0x0E, 0xFFFF);  // NumberOfIdEntries
    SetDataDirectory(file, kResourceDirectoryIndex, root, 0x100);
    CountingSource source(file);
    ImageFileError error{};
    const std::optional<ImageFileView> view = ImageFileView::Parse(source, &error);
    ASSERT_TRUE(view) << error.message;
    const std::optional<DataDirectory> directory =
        view->headers().DataDirectoryEntry(kResourceDirectoryIndex);
    ASSERT_TRUE(directory);

    const CountingView counting(*view);
    ExpectStrings(ReadVersionStrings(counting, view->extent(), *directory), {kNone, kNone, kNone});
    // The directory's two counts, three reads for each entry held (is it held, its name,
    // its target) and at most two for the one that is not.
    EXPECT_LE(counting.calls(), 2 + 3 * heldEntries + 2);
  }
}

TEST(ReadVersionStringsTest, ACutImageGivesNoneOrTheWholeImagesStrings) {
  const VersionNode root = VersionInfo(UsualStrings());
  ReaderImage image(0x300);
  PutVersionTree(image, 0x10, LayOut(root));
  const BufferMemory whole = image.Memory();
  const VersionStrings full = ReadVersionStrings(whole, {image.base, image.sizeOfImage()}, {0x10, 0x200});
  ASSERT_EQ(full.fileVersion, "1.0.0.1");
  ASSERT_EQ(full.productVersion, "2.5.0.0");
  ASSERT_EQ(full.productName, "Lineage II");

  const std::uint32_t end = 0x10 + 0x78 + static_cast<std::uint32_t>(LayOut(root).size());
  for (std::uint32_t keep = 0; keep <= image.sizeOfImage(); ++keep) {
    SCOPED_TRACE("cut at " + std::to_string(keep));
    const BufferMemory cut = image.Memory(keep);
    const VersionStrings viewCut = ReadVersionStrings(cut, {image.base, image.sizeOfImage()}, {0x10, 0x200});
    const VersionStrings imageCut = ReadVersionStrings(cut, {image.base, keep}, {0x10, 0x200});
    for (const VersionStrings& result : {viewCut, imageCut}) {
      // The resource is read whole or not at all.
      const bool whole = keep >= end;
      EXPECT_EQ(result.fileVersion, whole ? full.fileVersion : kNone);
      EXPECT_EQ(result.productVersion, whole ? full.productVersion : kNone);
      EXPECT_EQ(result.productName, whole ? full.productName : kNone);
    }
  }
}

}  // namespace
}  // namespace l2bi
