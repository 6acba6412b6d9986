#include "image/pattern_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory/buffer_memory.h"
#include "support/bytes.h"
#include "support/reference_scan.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kA = 0x10000000;

struct SearchCase {
  const char* name;
  Bytes range;           // placed at kA; the distance is its size - 1
  Bytes pattern;
  std::string mask;
  std::optional<std::uint32_t> offset;
};

TEST(FindPatternTest, FindsTheFirstMaskedMatchInsideTheRange) {
  const Bytes buildPath = BuildPathPattern();
  const Bytes first13(buildPath.begin(), buildPath.end() - 1);
  const SearchCase cases[] = {
      {"a wildcard stands for any byte", {0x00, 0x11, 0x22, 0x99, 0x44, 0x55, 0x66},
       {0x11, 0x22, 0x33, 0x44, 0x55}, "xx?xx", 1},
      {"without the wildcard: none", {0x00, 0x11, 0x22, 0x99, 0x44, 0x55, 0x66},
       {0x11, 0x22, 0x33, 0x44, 0x55}, "xxxxx", std::nullopt},
      {"uppercase X is a wildcard", {0xAA, 0xCC}, {0xAA, 0xBB}, "xX", 0},
      {"exactly the pattern: one offset", buildPath, buildPath, kBuildPathMask, 0},
      {"thirteen bytes: no offset", first13, buildPath, kBuildPathMask, std::nullopt},
      {"the pattern's zero is the range's last byte", Concat({Bytes(16, 0x20), buildPath}),
       buildPath, kBuildPathMask, 16},
      {"the pattern's zero would lie past the range", Concat({Bytes(17, 0x20), first13}),
       buildPath, kBuildPathMask, std::nullopt},
      {"two occurrences: the lower", Concat({{1, 2}, buildPath, {3}, buildPath}), buildPath,
       kBuildPathMask, 2},
      {"every group size at an odd offset",
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09},
       {0x03, 0x04, 0x05, 0x06, 0x07, 0xEE, 0x09}, "xxxxx?x", 3},
      {"a mismatch in the last group", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 8}, "xxxxxxx",
       std::nullopt},
      {"an empty mask matches at 0", {1, 2}, {9}, "", 0},
      {"an empty mask needs a distance of 1", {1}, {9}, "", std::nullopt},
      {"a one-byte pattern never starts at the last byte", {1, 2, 3}, {3}, "x", std::nullopt},
      {"all wildcards match at 0", {1, 2, 3}, {9, 9}, "??", 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(kA, c.range));
    const auto distance = static_cast<std::uint32_t>(c.range.size() - 1);
    const std::optional<std::uint32_t> expected =
        c.offset ? std::optional<std::uint32_t>(kA + *c.offset) : std::nullopt;
    EXPECT_EQ(FindPattern(memory, kA, distance, c.pattern.data(), c.mask.c_str()), expected);
    EXPECT_EQ(ReferenceFindPattern(memory, kA, distance, c.pattern.data(), c.mask.c_str()),
              expected);
  }
}

TEST(FindPatternTest, MissingInputGivesNone) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0, BuildPathPattern()));
  ASSERT_TRUE(memory.Add(kA, BuildPathPattern()));
  EXPECT_FALSE(FindPattern(memory, 0, 13, kBuildPathPattern, kBuildPathMask));
  EXPECT_FALSE(FindPattern(memory, kA, 13, nullptr, kBuildPathMask));
  EXPECT_FALSE(FindPattern(memory, kA, 13, kBuildPathPattern, nullptr));
  EXPECT_FALSE(FindPattern(memory, kA, 0, kBuildPathPattern, ""));
}

TEST(FindPatternTest, AnUnreadableByteEndsTheSearch) {
  // A path behind a gap is never reached; one in front of it is found; a range that ends
  // in unreadable memory gives none once a compared group reaches it.
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(kA, Concat({Bytes(100, 0x20), BuildPathPattern(), Bytes(100, 0x20)})));
  ASSERT_TRUE(memory.Add(kA + 0x1000, Concat({BuildPathPattern()})));
  EXPECT_EQ(FindPattern(memory, kA, 0x100F, kBuildPathPattern, kBuildPathMask), kA + 100);
  EXPECT_FALSE(FindPattern(memory, kA + 101, 0x1000, kBuildPathPattern, kBuildPathMask));
  EXPECT_FALSE(FindPattern(memory, kA + 300, 0x5000, kBuildPathPattern, kBuildPathMask));
}

TEST(FindPatternTest, WrapsPastTheTopOfTheAddressSpace) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0xFFFFFFF8, Bytes(8, 0x20)));
  ASSERT_TRUE(memory.Add(0, Concat({{0x20, 0x20}, BuildPathPattern()})));
  EXPECT_EQ(FindPattern(memory, 0xFFFFFFF8, 23, kBuildPathPattern, kBuildPathMask), 2u);
}

// Random buffers, masks and placements: the fast search must give exactly what the plain
// scan gives, faults included.
TEST(FindPatternTest, AgreesWithThePlainScan) {
  std::mt19937 random(20261214);
  auto below = [&random](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    // A small alphabet makes partial matches, and so every comparison path, common.
    const std::uint32_t k = below(20);
    Bytes pattern(k);
    std::string mask(k, 'x');
    for (std::uint32_t j = 0; j < k; ++j) {
      pattern[j] = static_cast<std::uint8_t>(below(3));
      if (below(4) == 0) mask[j] = "?X x"[below(4)];
    }
    Bytes bytes(below(200));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(below(3));
    for (int copies = below(3); copies > 0 && bytes.size() >= k; --copies) {
      const std::uint32_t at = below(static_cast<std::uint32_t>(bytes.size() - k + 1));
      std::copy(pattern.begin(), pattern.end(), bytes.begin() + at);
    }
    // Often a second buffer right behind the first or after a gap, and a range that may
    // run past everything readable.
    BufferMemory memory;
    const std::uint32_t base = 0x00400000 + below(64);
    memory.Add(base, bytes);
    if (below(2) == 0) {
      Bytes more(below(64));
      for (auto& b : more) b = static_cast<std::uint8_t>(below(3));
      memory.Add(base + static_cast<std::uint32_t>(bytes.size()) + below(3), more);
    }
    const std::uint32_t first = base + below(8);
    const std::uint32_t distance = below(static_cast<std::uint32_t>(bytes.size()) + 80);
    SCOPED_TRACE("round " + std::to_string(round) + " mask '" + mask + "'");
    ASSERT_EQ(FindPattern(memory, first, distance, pattern.data(), mask.c_str()),
              ReferenceFindPattern(memory, first, distance, pattern.data(), mask.c_str()));
  }
}

}  // namespace
}  // namespace l2bi
