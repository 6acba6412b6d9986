#include "memory/memory_view.h"

#include <gtest/gtest.h>

#include "memory/buffer_memory.h"

namespace l2bi {
namespace {

TEST(BufferMemoryTest, ReadsLittleEndianValuesAtAnyAlignment) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x1000, {0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(ReadU8(memory, 0x1004), 0x55);
  EXPECT_EQ(ReadU16(memory, 0x1001), 0x3322);
  EXPECT_EQ(ReadU32(memory, 0x1001), 0x55443322u);
}

TEST(BufferMemoryTest, ReadsOutsideEveryBufferFail) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x1000, {1, 2, 3, 4}));
  EXPECT_FALSE(ReadU8(memory, 0x0FFF));
  EXPECT_FALSE(ReadU8(memory, 0x1004));
  EXPECT_FALSE(ReadU32(memory, 0x1001));  // its last byte lies past the buffer
  EXPECT_FALSE(ReadU32(memory, 0));
}

TEST(BufferMemoryTest, ReadsCrossAdjacentBuffersAndWrapAtTheTop) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0xFFFFFFFE, {0x11, 0x22}));
  ASSERT_TRUE(memory.Add(0x00000000, {0x33, 0x44}));
  EXPECT_EQ(ReadU32(memory, 0xFFFFFFFE), 0x44332211u);
}

TEST(BufferMemoryTest, RefusesABufferThatRunsPastTheTop) {
  BufferMemory memory;
  EXPECT_FALSE(memory.Add(0xFFFFFFFF, {1, 2}));
  EXPECT_TRUE(memory.Add(0xFFFFFFFF, {1}));
}

TEST(ReadCStringTest, StopsAtTheFirstZeroAndFailsWithoutOne) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x2000, {'a', 'b', 0, 'c', 0}));
  ASSERT_TRUE(memory.Add(0x3000, {'n', 'o', 'z', 'e', 'r', 'o'}));
  ASSERT_TRUE(memory.Add(0x4000, {'s', 'p'}));
  ASSERT_TRUE(memory.Add(0x4002, {'l', 'i', 't', 0}));
  EXPECT_EQ(ReadCString(memory, 0x2000), "ab");
  EXPECT_EQ(ReadCString(memory, 0x2002), "");
  EXPECT_FALSE(ReadCString(memory, 0x3000));
  EXPECT_EQ(ReadCString(memory, 0x4000), "split");
}

}  // namespace
}  // namespace l2bi
