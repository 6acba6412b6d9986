#include "image/image_range.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/pattern_search.h"
#include "support/buffer_memory.h"
#include "image/image_file.h"
#include "support/bytes.h"
#include "support/counting_source.h"
#include "support/counting_view.h"
#include "support/pe_builder.h"
#include "support/pe_image.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kBase = 0x10000000;

std::optional<ImageRange> RangeOf(const Bytes& image, std::uint32_t base = kBase) {
  BufferMemory memory;
  memory.Add(base, image);
  ImageRange range{0xCCCCCCCC, 0xCCCCCCCC};
  if (!GetImageRange(memory, base, &range)) {
    EXPECT_EQ(range.start, 0xCCCCCCCCu);  // untouched on failure
    EXPECT_EQ(range.end, 0xCCCCCCCCu);
    return std::nullopt;
  }
  return range;
}

TEST(GetImageRangeTest, TakesTheRangeFromSizeOfImage) {
  const std::optional<ImageRange> range = RangeOf(MinimalImage(0x100, 0x3000));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, kBase);
  EXPECT_EQ(range->end, kBase + 0x2FFF);
}

TEST(GetImageRangeTest, RejectsWrongSignaturesAndMissingInput) {
  Bytes swappedDos = MinimalImage(0x100, 0x3000);
  std::swap(swappedDos[0], swappedDos[1]);
  Bytes wrongPe = MinimalImage(0x100, 0x3000);
  wrongPe[0x83] = 0x01;
  Bytes lfanewOutside = MinimalImage(0x100, 0x3000);
  lfanewOutside[0x3C + 3] = 0x40;  // PE header 1 GiB past the base, where nothing is mapped
  Bytes lfanewWraps = MinimalImage(0x100, 0x3000);
  lfanewWraps[0x3C + 3] = 0xF0;    // base + e_lfanew wraps below the base
  EXPECT_FALSE(RangeOf(swappedDos));
  EXPECT_FALSE(RangeOf(wrongPe));
  EXPECT_FALSE(RangeOf(lfanewOutside));
  EXPECT_FALSE(RangeOf(lfanewWraps));
  EXPECT_FALSE(RangeOf(MinimalImage(0x100, 0x3000), 0));

  BufferMemory memory;
  memory.Add(kBase, MinimalImage(0x100, 0x3000));
  EXPECT_FALSE(GetImageRange(memory, kBase, nullptr));
}

TEST(GetImageRangeTest, FailsOnEveryTruncatedHeader) {
  const Bytes image = MinimalImage(0xD4, 0x3000);  // ends right after SizeOfImage
  ASSERT_TRUE(RangeOf(image));
  for (std::size_t size = 0; size < image.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(RangeOf(Bytes(image.begin(), image.begin() + static_cast<long>(size))));
  }
}

struct PathCase {
  const char* name;
  Bytes range;
  std::optional<std::uint32_t> offset;  // of the path's first byte
  std::string path;
};

TEST(FindSourcePathReferenceTest, WalksBackToTheStartOfTheString) {
  const std::string tail = "\\UnTemplate.h";
  const Bytes first13(std::begin(kBuildPathPattern), std::end(kBuildPathPattern) - 1);
  const PathCase cases[] = {
      {"the worked case: stops after the zero at 1",
       Concat({{0x41, 0x00, 0x43, 0x3A, 0x5C, 0x61}, BuildPathPattern(), Bytes(20, 0)}), 2,
       "C:\\a" + tail},
      {"a zero right before the match", Concat({{0x41, 0x00}, BuildPathPattern()}), 2, tail},
      {"no zero before the match: the range's start", Concat({{0x41, 0x42, 0x43}, BuildPathPattern()}), 0,
       "ABC" + tail},
      {"the match at the range's start", BuildPathPattern(), 0, tail},
      {"a longer file name is no match",
       Concat({{0x00}, first13, {'p', 'p', 0}}),
       std::nullopt, ""},
      {"other letter case is no match",
       Concat({{0x00, 0x5C, 0x75, 0x6E, 0x74, 0x65, 0x6D, 0x70, 0x6C, 0x61, 0x74, 0x65, 0x2E, 0x68,
                0x00}}),
       std::nullopt, ""},
      {"the first of two", Concat({{0x00, 'D'}, BuildPathPattern(), {'E'}, BuildPathPattern()}), 1, "D" + tail},
      {"a path long enough to take many reads back",
       Concat({{0x00}, Bytes(1000, 'p'), BuildPathPattern()}), 1, std::string(1000, 'p') + tail},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(kBase, c.range));
    const ImageRange range{kBase, kBase + static_cast<std::uint32_t>(c.range.size()) - 1};
    const std::optional<std::uint32_t> path = FindSourcePathReference(memory, range);
    ASSERT_EQ(path.has_value(), c.offset.has_value());
    if (!path) continue;
    EXPECT_EQ(*path, kBase + *c.offset);
    EXPECT_EQ(ReadCString(memory, *path), c.path);
  }
}

TEST(FindSourcePathReferenceTest, AnEmptyRangeReadsNothing) {
  // SizeOfImage 0 puts the end one byte below the start; the memory holds no bytes at all.
  BufferMemory memory;
  EXPECT_FALSE(FindSourcePathReference(memory, ImageRange{kBase, kBase - 1}));
}

TEST(FindSourcePathReferenceTest, AnUnreadableGapBeforeThePathHidesIt) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(kBase, Bytes(0x1000, 0)));
  ASSERT_TRUE(memory.Add(kBase + 0x2000, Concat({{0}, BuildPathPattern(), Bytes(0x100, 0)})));
  EXPECT_FALSE(FindSourcePathReference(memory, ImageRange{kBase, kBase + 0x20FF}));
  // The same path before the gap is found.
  BufferMemory before;
  ASSERT_TRUE(before.Add(kBase, Concat({{0}, BuildPathPattern(), Bytes(0x1000, 0)})));
  EXPECT_EQ(FindSourcePathReference(before, ImageRange{kBase, kBase + 0x20FF}), kBase + 1);
}

TEST(FindSourcePathReferenceTest, AFileThatClaimsGigabytesCostsOnlyTheBytesItHolds) {
  // A 4 KiB file laid out as a 4 GiB image: the search goes through the headers, the 3 KiB
  // of its section in the file, and 4 GiB of the section's zeros that the view supplies.
  const std::string path = "C:\\x\\UnTemplate.h";
  for (const bool withPath : {false, true}) {
    SCOPED_TRACE(withPath ? "a path at the end of the section's bytes" : "no path");
    Bytes file = ClaimingLibrary();
    // With its zero, the file's last bytes.
    if (withPath) std::copy(path.c_str(), path.c_str() + path.size() + 1, file.end() - 1 - path.size());
    CountingSource source(file);
    ImageFileError error{};
    const std::optional<ImageFileView> view = ImageFileView::Parse(source, &error);
    ASSERT_TRUE(view) << error.message;
    const CountingView counting(*view);
    ImageRange range{0, 0};
    ASSERT_TRUE(GetImageRange(counting, view->imageBase(), &range));
    EXPECT_EQ(range.end - range.start, 0xFFFE0000u - 1);
    const std::optional<std::uint32_t> found = FindSourcePathReference(counting, range);
    if (withPath) {
      ASSERT_TRUE(found);
      EXPECT_EQ(ReadCString(*view, *found), path);
    } else {
      EXPECT_FALSE(found);
    }
    // A few reads of the headers, a few spans of the file's bytes, one of the zeros: a
    // 64 KiB span of them at a time would take 65,534.
    EXPECT_LE(counting.calls(), 32u);
  }
}

}  // namespace
}  // namespace l2bi
