#include "report/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace l2bi {
namespace {

TEST(PlainTextTest, HexDigitsOfNumbersAndBytes) {
  EXPECT_EQ(HexNumber(0x14C, 4), "0x014C");
  EXPECT_EQ(HexNumber(0xFFFE0000u, 8), "0xFFFE0000");
  EXPECT_EQ(HexNumber(0, 2), "0x00");
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(HexBytes(bytes, sizeof bytes), "000fa5ff");
  EXPECT_EQ(HexBytes(bytes, 0), "");
}

TEST(PlainTextTest, LowerHexOfAnExactLength) {
  const struct {
    const char* text;
    std::size_t count;
    bool hex;
  } cases[] = {
      {"0123456789abcdef", 16, true},
      {"0123456789ABCDEF", 16, false},  // digests are written in lower case
      {"0123456789abcdeg", 16, false},
      {"0123456789abcde", 16, false},
      {"", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsLowerHex(c.text, c.count), c.hex);
  }
}

TEST(PlainTextTest, EscapesTheControlsThatWouldSteerATerminal) {
  EXPECT_EQ(EscapeControls(std::string("a\nb\x1B[31m\x7F\x00z", 11)), "a\\x0Ab\\x1B[31m\\x7F\\x00z");
  EXPECT_EQ(EscapeControls("caf\xC3\xA9 \x80"), "caf\xC3\xA9 \x80");  // only C0 and DEL
}

TEST(PlainTextTest, Latin1BytesBecomeTheCharactersOfTheirNumbers) {
  EXPECT_EQ(Latin1ToUtf8("A"), "A");
  EXPECT_EQ(Latin1ToUtf8(std::string("\x00\x7F", 2)), std::string("\x00\x7F", 2));
  EXPECT_EQ(Latin1ToUtf8("\x80\xE9\xFF"), "\xC2\x80\xC3\xA9\xC3\xBF");
  EXPECT_EQ(Latin1ToUtf8("ab\xE9" "cd\xE9"), "ab\xC3\xA9" "cd\xC3\xA9");
}

}  // namespace
}  // namespace l2bi
