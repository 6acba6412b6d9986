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

// Every direction control in a system text is written out byte by byte, so that the text
// reads in the order of its bytes; the characters beside them in Unicode, a sequence cut
// short and library bytes (each one Latin-1 character, never a direction control) are not.
TEST(PlainTextTest, DirectionControlsAreWrittenOutInSystemTexts) {
  const struct {
    std::string text;
    TextSource source;
    std::string shown;
  } cases[] = {
      {"https://a.example/\xE2\x80\xAEgnp.exe", TextSource::kSystem,
       "https://a.example/\\xE2\\x80\\xAEgnp.exe"},                                     // U+202E
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", TextSource::kSystem,
       "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"},  // U+202A to U+202D
      {"a\xE2\x81\xA6" "b\xE2\x81\xA9", TextSource::kSystem,
       "a\\xE2\\x81\\xA6" "b\\xE2\\x81\\xA9"},                                    // U+2066, U+2069
      {"\xE2\x81\xA7\xE2\x81\xA8", TextSource::kSystem,
       "\\xE2\\x81\\xA7\\xE2\\x81\\xA8"},                                         // U+2067, U+2068
      {"\xE2\x80\x8E\xE2\x80\x8F", TextSource::kSystem,
       "\\xE2\\x80\\x8E\\xE2\\x80\\x8F"},                                         // U+200E, U+200F
      {"\xD8\x9C" "x", TextSource::kSystem, "\\xD8\\x9Cx"},                               // U+061C
      // Their neighbours: U+200D, U+2029, U+202F, U+2065, U+206A, U+061B.
      {"\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B", TextSource::kSystem,
       "\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
      {"a\xE2\x80", TextSource::kSystem, "a\xE2\x80"},  // cut short
      {"\xE2\x80\xAE", TextSource::kLibrary, "\xC3\xA2\\x80\xC2\xAE"},  // three Latin-1 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string shown = ShownText(c.text, c.source);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ShownText(shown, TextSource::kSystem), shown) << "shown again";
    EXPECT_EQ(ShownLength(c.text, c.source), ShownLength(shown, TextSource::kSystem));
  }
}

TEST(PlainTextTest, Latin1BytesBecomeTheCharactersOfTheirNumbers) {
  EXPECT_EQ(Latin1ToUtf8("A"), "A");
  EXPECT_EQ(Latin1ToUtf8(std::string("\x00\x7F", 2)), std::string("\x00\x7F", 2));
  EXPECT_EQ(Latin1ToUtf8("\x80\xE9\xFF"), "\xC2\x80\xC3\xA9\xC3\xBF");
  EXPECT_EQ(Latin1ToUtf8("ab\xE9" "cd\xE9"), "ab\xC3\xA9" "cd\xC3\xA9");
}

}  // namespace
}  // namespace l2bi
