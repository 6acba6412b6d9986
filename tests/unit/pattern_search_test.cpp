#include "image/pattern_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/buffer_memory.h"
#include "support/bytes.h"
#include "support/reference_scan.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kA = 0x10000000;

struct SearchCase {
  const char* name;
  Bytes range;  // placed at kA; the distance is its size - 1
  Bytes pattern;
  std::optional<std::uint32_t> offset;
};

std::uint32_t SizeOf(const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

TEST(FindPatternTest, FindsTheFirstMatchInsideTheRange) {
  const Bytes buildPath = BuildPathPattern();
  const Bytes first13(buildPath.begin(), buildPath.end() - 1);
  const SearchCase cases[] = {
      {"one byte differs: none", {0x00, 0x11, 0x22, 0x99, 0x44, 0x55, 0x66},
       {0x11, 0x22, 0x33, 0x44, 0x55}, std::nullopt},
      {"exactly the pattern: one offset", buildPath, buildPath, 0},
      {"thirteen bytes: no offset", first13, buildPath, std::nullopt},
      {"the pattern's zero is the range's last byte", Concat({Bytes(16, 0x20), buildPath}),
       buildPath, 16},
      {"the pattern's zero would lie past the range", Concat({Bytes(17, 0x20), first13}),
       buildPath, std::nullopt},
      {"two occurrences: the lower", Concat({{1, 2}, buildPath, {3}, buildPath}), buildPath, 2},
      {"every group size at an odd offset",
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09},
       {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}, 3},
      {"a mismatch in the last group", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 8}, std::nullopt},
      {"the build path in another case", Concat({{0x20}, {0x5C, 'u', 'n', 't', 'e', 'm', 'p', 'l',
                                                          'a', 't', 'e', '.', 'h', 0}}),
       buildPath, std::nullopt},
      {"a longer file name", Concat({first13, {'h', 0}}), buildPath, std::nullopt},
      {"a one-byte pattern never starts at the last byte", {1, 2, 3}, {3}, std::nullopt},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(kA, c.range));
    const auto distance = static_cast<std::uint32_t>(c.range.size() - 1);
    const std::optional<std::uint32_t> expected =
        c.offset ? std::optional<std::uint32_t>(kA + *c.offset) : std::nullopt;
    EXPECT_EQ(FindPattern(memory, kA, distance, c.pattern.data(), SizeOf(c.pattern)), expected);
    EXPECT_EQ(ReferenceFindPattern(memory, kA, distance, c.pattern.data(), SizeOf(c.pattern)),
              expected);
  }
}

TEST(FindPatternTest, MissingInputGivesNone) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0, BuildPathPattern()));
  ASSERT_TRUE(memory.Add(kA, BuildPathPattern()));
  EXPECT_FALSE(FindPattern(memory, 0, 13, kBuildPathPattern, kBuildPathLength));
  EXPECT_FALSE(FindPattern(memory, kA, 13, nullptr, kBuildPathLength));
  EXPECT_FALSE(FindPattern(memory, kA, 13, kBuildPathPattern, 0));
}

TEST(FindPatternTest, AnUnreadableByteEndsTheSearch) {
  // A path behind a gap is never reached; one in front of it is found; a range that ends
  // in unreadable memory gives none once a compared group reaches it.
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(kA, Concat({Bytes(100, 0x20), BuildPathPattern(), Bytes(100, 0x20)})));
  ASSERT_TRUE(memory.Add(kA + 0x1000, Concat({BuildPathPattern()})));
  EXPECT_EQ(FindPattern(memory, kA, 0x100F, kBuildPathPattern, kBuildPathLength), kA + 100);
  EXPECT_FALSE(FindPattern(memory, kA + 101, 0x1000, kBuildPathPattern, kBuildPathLength));
  EXPECT_FALSE(FindPattern(memory, kA + 300, 0x5000, kBuildPathPattern, kBuildPathLength));
}

TEST(FindPatternTest, WrapsPastTheTopOfTheAddressSpace) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0xFFFFFFF8, Bytes(8, 0x20)));
  ASSERT_TRUE(memory.Add(0, Concat({{0x20, 0x20}, BuildPathPattern()})));
  EXPECT_EQ(FindPattern(memory, 0xFFFFFFF8, 23, kBuildPathPattern, kBuildPathLength), 2u);
}

// Random buffers, patterns and placements: the fast search, with every candidate filter this
// machine can run, must give exactly what the plain scan gives, faults included. Buffers
// run to several hundred bytes so that the widest filter's steps, its narrower steps and
// the byte-by-byte tail all see candidates, at the edges of their steps too.
TEST(FindPatternTest, AgreesWithThePlainScan) {
  const std::vector<SearchVectors> filters = AvailableSearchVectors();
  std::mt19937 random(20261214);
  auto below = [&random](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    // A small alphabet makes partial matches, and so every comparison path, common; its
    // bytes range from the most common (zero) to rare ones, so the filter bytes vary.
    const std::uint8_t alphabet[] = {0x00, 0x01, 0x02, 0x55, 0x54};
    const std::uint32_t letters = 2 + below(4);
    const std::uint32_t k = below(20);
    Bytes pattern(k);
    for (std::uint32_t j = 0; j < k; ++j) pattern[j] = alphabet[below(letters)];
    Bytes bytes(below(round % 2 == 0 ? 200 : 700));
    for (auto& b : bytes) b = alphabet[below(letters)];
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
      for (auto& b : more) b = alphabet[below(letters)];
      memory.Add(base + static_cast<std::uint32_t>(bytes.size()) + below(3), more);
    }
    const std::uint32_t first = base + below(8);
    const std::uint32_t distance = below(static_cast<std::uint32_t>(bytes.size()) + 80);
    SCOPED_TRACE("round " + std::to_string(round) + ", a pattern of " + std::to_string(k));
    const auto plain = ReferenceFindPattern(memory, first, distance, pattern.data(), k);
    ASSERT_EQ(FindPattern(memory, first, distance, pattern.data(), k), plain);
    for (const SearchVectors vectors : filters) {
      SCOPED_TRACE("filter " + std::to_string(static_cast<int>(vectors)));
      ASSERT_EQ(FindPatternWith(vectors, memory, first, distance, pattern.data(), k), plain);
    }
  }
}

// A view that hands out one block of bytes again and again, as a file view does for a run
// of zeros: from `base` on, every address reads the block's byte at its offset modulo the
// block's size, each span running to the block's end.
class RepeatingMemory final : public MemoryView {
 public:
  RepeatingMemory(std::uint32_t base, std::uint32_t size, Bytes block)
      : base_(base), size_(size), block_(std::move(block)) {}

  ByteSpan Readable(std::uint32_t address) const override {
    const std::uint32_t offset = address - base_;
    if (offset >= size_) return ByteSpan{};
    const auto blockSize = static_cast<std::uint32_t>(block_.size());
    const std::uint32_t inBlock = offset % blockSize;
    return ByteSpan{block_.data() + inBlock, std::min(blockSize - inBlock, size_ - offset)};
  }

 private:
  std::uint32_t base_;
  std::uint32_t size_;
  Bytes block_;
};

TEST(FindPatternTest, ABlockHandedOutAgainStillFindsWhatCrossesItsEdges) {
  const Bytes path = BuildPathPattern();
  const Bytes head(path.begin(), path.begin() + 6);  // "\UnTem"
  const Bytes tail(path.begin() + 6, path.end());    // "plate.h" and the zero
  struct RepeatCase {
    const char* name;
    Bytes block;
    std::uint32_t size;  // readable bytes from kA
  };
  const RepeatCase cases[] = {
      {"zeros only", Bytes(4096, 0), 64 * 4096},
      {"the path across every edge", Concat({tail, Bytes(300, 0x20), head}), 40 * 314},
      {"the path inside the block", Concat({Bytes(200, 0), path, Bytes(100, 0)}), 20 * 314},
      {"a last partial block", Concat({Bytes(500, 0x20), head}), 3 * 506 + 200},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RepeatingMemory memory(kA, c.size, c.block);
    for (const std::uint32_t distance : {c.size - 1, c.size + 100, c.size / 2}) {
      SCOPED_TRACE("distance " + std::to_string(distance));
      const auto plain = ReferenceFindPattern(memory, kA, distance, kBuildPathPattern, kBuildPathLength);
      for (const SearchVectors vectors : AvailableSearchVectors()) {
        EXPECT_EQ(FindPatternWith(vectors, memory, kA, distance, kBuildPathPattern, kBuildPathLength),
                  plain);
      }
    }
  }
  // The cases' answers in plain numbers: the reference could share a fault with the search.
  EXPECT_FALSE(FindPattern(RepeatingMemory(kA, 64 * 4096, Bytes(4096, 0)), kA, 64 * 4096 - 1,
                           kBuildPathPattern, kBuildPathLength));
  const Bytes crossing = Concat({tail, Bytes(300, 0x20), head});
  EXPECT_EQ(FindPattern(RepeatingMemory(kA, 40 * 314, crossing), kA, 40 * 314 - 1,
                        kBuildPathPattern, kBuildPathLength),
            kA + crossing.size() - head.size());
}

// A view over bytes that copies each aligned block it is asked for into one buffer of its
// own, as a view over a file read a block at a time does: the span of every whole block has
// the same `data` and `size`, and different bytes.
class OneBufferMemory final : public MemoryView {
 public:
  static constexpr std::uint32_t kBlock = 4096;
  explicit OneBufferMemory(Bytes bytes) : bytes_(std::move(bytes)), buffer_(kBlock) {}

  ByteSpan Readable(std::uint32_t address) const override {
    const std::uint32_t offset = address - kA;
    if (offset >= bytes_.size()) return ByteSpan{};
    const std::uint32_t start = offset - offset % kBlock;
    const std::uint32_t size = std::min(kBlock, SizeOf(bytes_) - start);
    std::copy(bytes_.begin() + start, bytes_.begin() + start + size, buffer_.begin());
    return ByteSpan{buffer_.data() + (offset - start), size - (offset - start)};
  }

 private:
  Bytes bytes_;
  mutable Bytes buffer_;
};

TEST(FindPatternTest, EveryBlockOfAViewThatReusesOneBufferIsSearched) {
  constexpr std::uint32_t kBlock = OneBufferMemory::kBlock;
  const Bytes path = BuildPathPattern();
  const std::uint32_t size = 8 * kBlock;
  // Where the path's first byte goes: in the first block, each side of a block's edge,
  // across it, and in the last bytes.
  const std::uint32_t places[] = {
      0, 100, 3 * kBlock - SizeOf(path), 3 * kBlock - 5, 3 * kBlock, 3 * kBlock + 1,
      5 * kBlock + 1000, size - SizeOf(path),
  };
  for (const std::uint32_t at : places) {
    SCOPED_TRACE("the path at " + std::to_string(at));
    Bytes bytes(size, 0x20);
    std::copy(path.begin(), path.end(), bytes.begin() + at);
    const OneBufferMemory memory(bytes);
    for (const SearchVectors vectors : AvailableSearchVectors()) {
      EXPECT_EQ(FindPatternWith(vectors, memory, kA, size - 1, kBuildPathPattern, kBuildPathLength),
                kA + at);
    }
  }
}

// Bytes of its own around a run of zeros that it supplies itself, as a file laid out as an
// image has past a section's bytes: `before` from kA, then `zeros` zeros of fill, handed out
// at most 4 KiB at a time, each span telling the rest of the run, then `after`. It counts the
// spans asked for.
class FilledMemory final : public MemoryView {
 public:
  FilledMemory(Bytes before, std::uint32_t zeros, Bytes after)
      : before_(std::move(before)), zeros_(zeros), after_(std::move(after)) {}

  ByteSpan Readable(std::uint32_t address) const override {
    ++calls;
    static const std::uint8_t kZeros[4096] = {};
    std::uint32_t offset = address - kA;
    if (offset < before_.size()) return ByteSpan{before_.data() + offset, SizeOf(before_) - offset};
    offset -= SizeOf(before_);
    if (offset < zeros_) {
      const std::uint32_t run = zeros_ - offset;
      return ByteSpan{kZeros, std::min<std::uint32_t>(run, sizeof kZeros), run};
    }
    offset -= zeros_;
    if (offset < after_.size()) return ByteSpan{after_.data() + offset, SizeOf(after_) - offset};
    return ByteSpan{};
  }

  std::uint32_t size() const { return SizeOf(before_) + zeros_ + SizeOf(after_); }
  mutable std::uint64_t calls = 0;

 private:
  Bytes before_;
  std::uint32_t zeros_;
  Bytes after_;
};

TEST(FindPatternTest, ARunOfTheViewsOwnZerosCostsOneReadHoweverLong) {
  const Bytes path = BuildPathPattern();
  const Bytes first13(path.begin(), path.end() - 1);
  const Bytes zeros3{0, 0, 0};
  const struct {
    const char* name;
    Bytes before;
    Bytes after;
    Bytes pattern;
    std::optional<std::uint32_t> offset;  // from kA, when `zeros` is 10,000
  } cases[] = {
      {"a path after the zeros", Bytes(5, 0x20), Concat({{0x41}, path}), path, 5 + 10000 + 1},
      {"a path whose zero is the run's first", Concat({Bytes(5, 0x20), first13}), {0x41}, path, 5},
      {"a path of another case after the zeros", {0x20}, {0x5C, 'u'}, {0x5C, 'U'}, std::nullopt},
      {"a pattern of zeros is found in them", {0x20, 0x20}, {0x20}, zeros3, 2},
      {"nothing after the zeros", {0x20}, {}, path, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A run short enough for the plain scan to read byte by byte agrees with it ...
    const FilledMemory small(c.before, 10000, c.after);
    const std::optional<std::uint32_t> expected =
        c.offset ? std::optional<std::uint32_t>(kA + *c.offset) : std::nullopt;
    EXPECT_EQ(ReferenceFindPattern(small, kA, small.size() - 1, c.pattern.data(), SizeOf(c.pattern)),
              expected);
    for (const SearchVectors vectors : AvailableSearchVectors()) {
      EXPECT_EQ(FindPatternWith(vectors, small, kA, small.size() - 1, c.pattern.data(), SizeOf(c.pattern)),
                expected);
    }
    // ... and one of 3 GiB costs a few reads more than none at all, and finds the same.
    const std::uint32_t kHuge = 0xC0000000;
    const FilledMemory huge(c.before, kHuge, c.after);
    const std::optional<std::uint32_t> found =
        FindPattern(huge, kA, huge.size() - 1, c.pattern.data(), SizeOf(c.pattern));
    if (c.offset && *c.offset > c.before.size()) {
      EXPECT_EQ(found, kA + *c.offset - 10000 + kHuge);
    } else {
      EXPECT_EQ(found, expected);
    }
    if (c.pattern != zeros3) {
      EXPECT_LE(huge.calls, 16u);
    }
  }
}

}  // namespace
}  // namespace l2bi
