/*
 * Tests the free read helpers over a MemoryView: fixed-width little-endian reads, Holds, and
 * ReadCString with a byte limit. BufferMemory places byte buffers at chosen 32-bit addresses and
 * answers Readable with the span that starts there. Two hand-written views sit on top of it.
 * Filled supplies trailing zeros of its own. CountingMemory wraps another view and records each
 * span request, which shows how far a bounded string read walks.
 */
#include "memory/memory_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/buffer_memory.h"

namespace l2bi {
namespace {

// Bytes are taken lowest address first: the two bytes at 0x1001 are 0x22 then 0x33, which gives
// 0x3322.
TEST(BufferMemoryTest, ReadsLittleEndianValuesAtAnyAlignment) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x1000, {0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(ReadU8(memory, 0x1004), 0x55);
  EXPECT_EQ(ReadU16(memory, 0x1001), 0x3322);
  EXPECT_EQ(ReadU32(memory, 0x1001), 0x55443322u);
}

// A read must find every byte it covers. The four bytes from 0x1001 run from 0x1001 to 0x1004, and
// 0x1004 is not stored.
TEST(BufferMemoryTest, ReadsOutsideEveryBufferFail) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x1000, {1, 2, 3, 4}));
  EXPECT_FALSE(ReadU8(memory, 0x0FFF));
  EXPECT_FALSE(ReadU8(memory, 0x1004));
  EXPECT_FALSE(ReadU32(memory, 0x1001));  // its last byte lies past the buffer
  EXPECT_FALSE(ReadU32(memory, 0));
}

// The read at 0xFFFFFFFE takes 0x11 and 0x22, wraps to address 0 for 0x33 and 0x44, and yields
// 0x44332211.
TEST(BufferMemoryTest, ReadsCrossAdjacentBuffersAndWrapAtTheTop) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0xFFFFFFFE, {0x11, 0x22}));
  ASSERT_TRUE(memory.Add(0x00000000, {0x33, 0x44}));
  EXPECT_EQ(ReadU32(memory, 0xFFFFFFFE), 0x44332211u);
}

// A buffer's last byte must not go past 0xFFFFFFFF. Two bytes at 0xFFFFFFFF would need address
// 0x100000000, while one byte fits exactly.
TEST(BufferMemoryTest, RefusesABufferThatRunsPastTheTop) {
  BufferMemory memory;
  EXPECT_FALSE(memory.Add(0xFFFFFFFF, {1, 2}));
  EXPECT_TRUE(memory.Add(0xFFFFFFFF, {1}));
}

TEST(HoldsTest, HoldsWhatCanBeReadUnlessTheViewFillsIt) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x1000, {1, 2, 3, 4}));
  ASSERT_TRUE(memory.Add(0x1004, {5, 6}));
  EXPECT_TRUE(Holds(memory, 0x1000, 6));   // across two buffers
  EXPECT_FALSE(Holds(memory, 0x1000, 7));  // one byte past them
  EXPECT_FALSE(Holds(memory, 0x0FFF, 1));
  // A zero-length range counts as held at any address, even where nothing is stored.
  EXPECT_TRUE(Holds(memory, 0x0FFF, 0));

  // A view that supplies zeros of its own after its four bytes.
  class Filled final : public MemoryView {
   public:
    // The third value of a span equals its length for the zeros, marking them as bytes the view
    // supplies rather than holds.
    ByteSpan Readable(std::uint32_t address) const override {
      static const std::uint8_t kBytes[8] = {1, 2, 3, 4, 0, 0, 0, 0};
      // The subtraction is unsigned, so an address below 0x2000 wraps to a huge offset, and one
      // comparison rejects both sides of the range.
      if (address - 0x2000 >= 8) return ByteSpan{};
      const std::uint32_t at = address - 0x2000;
      // At offset 1 this returns three held bytes with no fill. At offset 5 it returns three
      // bytes, all of them fill.
      return at < 4 ? ByteSpan{kBytes + at, 4 - at, 0} : ByteSpan{kBytes + at, 8 - at, 8 - at};
    }
  } filled;
  EXPECT_TRUE(Holds(filled, 0x2000, 4));
  // The fifth byte is fill, so Holds fails even though a read of it would succeed.
  EXPECT_FALSE(Holds(filled, 0x2000, 5));
  EXPECT_FALSE(Holds(filled, 0x2004, 1));
  EXPECT_EQ(ReadU32(filled, 0x2004), 0u);  // fill reads like any other bytes
}

TEST(ReadCStringTest, StopsAtTheFirstZeroWithinItsLimit) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x2000, {'a', 'b', 0, 'c', 0}));
  ASSERT_TRUE(memory.Add(0x3000, {'n', 'o', 'z', 'e', 'r', 'o'}));
  ASSERT_TRUE(memory.Add(0x4000, {'s', 'p'}));
  ASSERT_TRUE(memory.Add(0x4002, {'l', 'i', 't', 0}));
  ASSERT_TRUE(memory.Add(0xFFFFFFFE, {'u', 'p'}));
  ASSERT_TRUE(memory.Add(0, {'&', 0}));
  const struct {
    const char* name;
    std::uint32_t address;
    std::uint32_t limit;
    std::optional<std::string> text;
  } cases[] = {
      {"up to the first zero", 0x2000, kWholeAddressSpace, "ab"},
      {"a zero at once is empty text", 0x2002, kWholeAddressSpace, ""},
      {"no zero before the bytes end", 0x3000, kWholeAddressSpace, std::nullopt},
      {"across two buffers", 0x4000, kWholeAddressSpace, "split"},
      {"past the top of the address space", 0xFFFFFFFE, kWholeAddressSpace, "up&"},
      {"the zero is the limit's last byte", 0x2000, 3, "ab"},
      {"the zero lies just past the limit", 0x2000, 2, std::nullopt},
      {"a limit of 0 reads nothing", 0x2002, 0, std::nullopt},
      {"a limit that ends inside the second buffer", 0x4000, 4, std::nullopt},
      {"a limit that reaches the zero in the second buffer", 0x4000, 6, "split"},
      {"a limit ends the walk before the bytes do", 0x3000, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadCString(memory, c.address, c.limit), c.text);
  }
}

// Counts the spans asked for, to show what a bounded read leaves alone.
class CountingMemory final : public MemoryView {
 public:
  // Readable is const, so the counters are mutable in order to record calls made through a const
  // reference.
  explicit CountingMemory(const MemoryView& inner) : inner_(inner) {}
  ByteSpan Readable(std::uint32_t address) const override {
    ++calls;
    furthest = std::max(furthest, address);
    return inner_.Readable(address);
  }
  mutable int calls = 0;
  mutable std::uint32_t furthest = 0;

 private:
  const MemoryView& inner_;
};

// From 0x5000 with a limit of 3, only 0x5000 through 0x5002 are asked for. Each is a separate
// span, so there are three calls, and the fourth byte at 0x5003 is never touched.
TEST(ReadCStringTest, ABoundedReadAsksForNoByteAtOrPastItsLimit) {
  // Four one-byte buffers in a row: each byte is a span of its own.
  BufferMemory memory;
  for (std::uint32_t b = 0; b < 4; ++b) ASSERT_TRUE(memory.Add(0x5000 + b, {'x'}));
  const CountingMemory counting(memory);
  EXPECT_FALSE(ReadCString(counting, 0x5000, 3));
  EXPECT_EQ(counting.calls, 3);
  EXPECT_EQ(counting.furthest, 0x5002u);
}

}  // namespace
}  // namespace l2bi
