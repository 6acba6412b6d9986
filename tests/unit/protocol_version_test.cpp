#include "protocol/protocol_version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace l2bi {
namespace {

std::string Line(const char* digits) {
  return std::string("\n\tLineage 2 Protocol Version: ") + digits + "\n\n";
}

// Runs the conversion with a temporary file as the console; what it printed, and the version.
std::pair<std::uint32_t, std::string> Parse(const std::string& text) {
  std::FILE* console = std::tmpfile();
  const std::uint32_t version = ParseProtocolVersion(text, console);
  std::string printed;
  std::rewind(console);
  for (int c; (c = std::fgetc(console)) != EOF;) printed.push_back(static_cast<char>(c));
  std::fclose(console);
  return {version, printed};
}

struct VersionCase {
  std::string text;
  std::uint32_t version;
  std::string printed;
};

TEST(ParseProtocolVersionTest, JoinsTheDigitsAndPrintsTheLine) {
  const VersionCase cases[] = {
      {"Release 412", 412, Line("412")},
      {"build 2.3 / protocol 87", 2387, Line("2387")},
      {"build 0042", 42, Line("42")},
      {"0", 0, Line("0")},
      {"zeros 000 and 00", 0, Line("0")},
      {"label", 0, ""},
      {"", 0, ""},
      {"id 2147483647", 2147483647, Line("2147483647")},
      {"id 2147483648", 0, ""},
      {"id 4294967296", 0, ""},  // would wrap to 0 in 32 bits
      {"id 99999999999999999999999", 0, ""},  // beyond even a 64-bit long
      {"r12 b345 c678901", 0, ""},
      {"00000000002147483647", 2147483647, Line("2147483647")},
      {"0000000000000000000000000000001", 1, Line("1")},
      {"\x31\xB3\x32", 12, Line("12")},
      {std::string("-5\xB9+7 \xD9"), 57, Line("57")},  // no sign, and no digit above 0x7F
      {std::string("4\0" "2", 3), 42, Line("42")},      // the whole text, past a zero byte
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [version, printed] = Parse(c.text);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(printed, c.printed);
    // The same number without the console: none exactly where no line is printed.
    const std::optional<std::uint32_t> read = ReadProtocolVersion(c.text);
    EXPECT_EQ(read.has_value(), !c.printed.empty());
    if (read) {
      EXPECT_EQ(*read, c.version);
    }
  }
}

TEST(ParseProtocolVersionTest, FlushesTheLineAtOnce) {
  // A fully buffered stream keeps the line until a flush; the run never gets to flush it.
  std::FILE* console = std::tmpfile();
  static char buffer[4096];
  std::setvbuf(console, buffer, _IOFBF, sizeof buffer);
  ASSERT_EQ(ParseProtocolVersion("152", console), 152u);
  const int fd = fileno(console);
  char bytes[64] = {};
  const auto read = pread(fd, bytes, sizeof bytes, 0);
  std::fclose(console);
  EXPECT_EQ(std::string(bytes, read > 0 ? static_cast<std::size_t>(read) : 0), Line("152"));
}

}  // namespace
}  // namespace l2bi
