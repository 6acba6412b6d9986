#include "protocol/protocol_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/buffer_memory.h"
#include "support/bytes.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kExport = 0x10001000;

Bytes Jmp(std::int32_t displacement) {
  const auto d = static_cast<std::uint32_t>(displacement);
  return {0xE9, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(d >> 8),
          static_cast<std::uint8_t>(d >> 16), static_cast<std::uint8_t>(d >> 24)};
}

// Method code with `opcodeAt26` and `opcodeAt59` at the two probe positions, each followed
// by its own 32-bit operand; nops elsewhere.
Bytes Code(std::uint8_t opcodeAt26, std::uint32_t operandAt27, std::uint8_t opcodeAt59,
           std::uint32_t operandAt60) {
  Bytes code(64, 0x90);  // nop
  code[26] = opcodeAt26;
  code[59] = opcodeAt59;
  Put32(code, 27, operandAt27);
  Put32(code, 60, operandAt60);
  return code;
}

struct JumpCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, Bytes>> buffers;
  std::uint32_t start;
  std::optional<std::uint32_t> resolved;
};

TEST(ResolveJumpThunksTest, FollowsRel32JumpsOnly) {
  const JumpCase cases[] = {
      {"not a jump: its own address", {{kExport, {0x55}}}, kExport, kExport},
      {"jmp rel8 is not followed", {{kExport, {0xEB, 0x10}}}, kExport, kExport},
      {"forward then backward",
       {{kExport, Jmp(0xFFB)},                    // jmp +0x1000
        {kExport + 0x1000, Jmp(-0x805)},          // jmp back to +0x800
        {kExport + 0x800, {0x55}}},               // push ebp
       kExport, kExport + 0x800},
      {"wraps past the top of the address space",
       {{0xFFFFFFF0, Jmp(0x20)}, {0x15, {0xC3}}}, 0xFFFFFFF0, 0x15},
      {"a target of 0 ends the chain with 0",
       {{kExport, Jmp(-static_cast<std::int32_t>(kExport + 5))}}, kExport, 0},
      {"a jump to itself never ends", {{kExport, Jmp(-5)}}, kExport, std::nullopt},
      {"a cycle of two never ends",
       {{kExport, Jmp(0x10 - 5)}, {kExport + 0x10, Jmp(-0x10 - 5)}}, kExport, std::nullopt},
      {"an unreadable target", {{kExport, Jmp(0x100)}}, kExport, std::nullopt},
      {"a displacement cut off by the end of memory", {{kExport, {0xE9, 0x00, 0x01}}}, kExport,
       std::nullopt},
      {"an unreadable start", {}, kExport, std::nullopt},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemory memory;
    for (const auto& [base, bytes] : c.buffers) ASSERT_TRUE(memory.Add(base, bytes));
    EXPECT_EQ(ResolveJumpThunks(memory, c.start), c.resolved);
  }
}

TEST(ResolveJumpThunksTest, FollowsALongButFiniteChain) {
  // Thirty jumps of five bytes each, one after the other, then the method's code.
  Bytes chain;
  for (int hop = 0; hop < 30; ++hop) {
    const Bytes jmp = Jmp(0);
    chain.insert(chain.end(), jmp.begin(), jmp.end());
  }
  chain.push_back(0x55);
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(kExport, chain));
  EXPECT_EQ(ResolveJumpThunks(memory, kExport), kExport + 150);
}

constexpr std::uint32_t kText = 0x10005000;
constexpr std::uint32_t kOtherText = 0x10006000;

struct ProbeCase {
  const char* name;
  Bytes code;
  std::string expected;
};

TEST(FindProtocolStringTest, ReadsTheTextOfThePush) {
  const ProbeCase cases[] = {
      {"push at 26", Code(0x68, kText, 0x90, 0), "Protocol 152"},
      {"push at both: the first wins", Code(0x68, kText, 0x68, kOtherText), "Protocol 152"},
      {"push imm8 at 26, push at 59", Code(0x6A, kOtherText, 0x68, kOtherText), "other 87"},
      {"no push at either: empty", Code(0x6A, kText, 0x6A, kText), ""},
      {"operand points at a zero byte", Code(0x68, kText + 12, 0x90, 0), ""},
      {"operand points nowhere", Code(0x68, 0x00000010, 0x90, 0), ""},
      {"operand points at text with no zero before the end", Code(0x68, 0x10007000, 0x90, 0), ""},
      {"push at 59 cut off by the end of memory", Bytes(61, 0x90), ""},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(0x10002000, c.code));
    ASSERT_TRUE(memory.Add(kText, {'P', 'r', 'o', 't', 'o', 'c', 'o', 'l', ' ', '1', '5', '2', 0,
                                   'x', 'y', 0}));
    ASSERT_TRUE(memory.Add(kOtherText, {'o', 't', 'h', 'e', 'r', ' ', '8', '7', 0}));
    ASSERT_TRUE(memory.Add(0x10007000, {'u', 'n', 'e', 'n', 'd', 'e', 'd'}));
    EXPECT_EQ(FindProtocolString(memory, 0x10002000), c.expected);
  }
}

TEST(FindProtocolStringTest, CopiesHighBytesUnchangedUpToTheFirstZero) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x10002000, Code(0x68, kText, 0x90, 0)));
  ASSERT_TRUE(memory.Add(kText, {0x31, 0xB3, 0x80, 0xFF, 0x32, 0x00, 0x33, 0x00}));
  EXPECT_EQ(FindProtocolString(memory, 0x10002000), std::string("\x31\xB3\x80\xFF\x32"));
}

TEST(FindProtocolStringTest, AddressZeroOrUnreadableCodeGivesAnEmptyText) {
  BufferMemory memory;
  ASSERT_TRUE(memory.Add(0x1000, Code(0x68, 0x1000, 0x68, 0x1000)));
  // Code at 0 would probe 26 and 59, which are readable here: 0 still means no code.
  ASSERT_TRUE(memory.Add(0, Code(0x68, 0x1000, 0x68, 0x1000)));
  EXPECT_EQ(FindProtocolString(memory, 0), "");
  EXPECT_EQ(FindProtocolString(memory, 0x20000000), "");
}

TEST(FindProtocolStringTest, AnUnreadableFirstProbeDoesNotFallBackToTheSecond) {
  // The byte at +26 lies in a gap; +59 would hold a push.
  BufferMemory memory;
  Bytes head(26, 0x90);
  Bytes tail = Code(0x90, 0, 0x68, kText);
  tail.erase(tail.begin(), tail.begin() + 27);
  ASSERT_TRUE(memory.Add(0x10002000, head));
  ASSERT_TRUE(memory.Add(0x10002000 + 27, tail));
  ASSERT_TRUE(memory.Add(kText, {'1', 0}));
  EXPECT_EQ(FindProtocolString(memory, 0x10002000), "");
}

}  // namespace
}  // namespace l2bi
