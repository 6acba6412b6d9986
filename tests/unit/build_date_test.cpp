#include "report/build_date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace l2bi {
namespace {

TEST(FormatBuildDateTest, GivesTheUtcDateOnATwelveHourClock) {
  const struct {
    std::uint32_t stamp;
    const char* date;
  } cases[] = {
      {0, "1970-01-01 12:00:00"},            // hour 0 shows as 12
      {43200, "1970-01-01 12:00:00"},        // noon looks the same
      {46800, "1970-01-01 01:00:00"},
      {1400000000, "2014-05-13 04:53:20"},   // 16:53:20
      {951782400, "2000-02-29 12:00:00"},    // 2000 is a leap year
      {2147483647, "2038-01-19 03:14:07"},
      {2147483648u, "2038-01-19 03:14:08"},  // unsigned: after 2038, not before 1970
      {4107542400u, "2100-03-01 12:00:00"},  // 2100 is not: February ends on the 28th
      {4294967295u, "2106-02-07 06:28:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(FormatBuildDate(c.stamp), c.date);
  }
}

TEST(FormatIsoDateTest, GivesTheSameInstantOnATwentyFourHourClock) {
  EXPECT_EQ(FormatIsoDate(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FormatIsoDate(1400000000), "2014-05-13T16:53:20Z");
  EXPECT_EQ(FormatIsoDate(4294967295u), "2106-02-07T06:28:15Z");
}

// Against the C library's own calendar (64-bit time_t here) and strftime.
TEST(FormatBuildDateTest, AgreesWithGmtimeAcrossTheWholeRange) {
  for (std::uint64_t stamp = 0; stamp <= 0xFFFFFFFFu; stamp += 9999991) {
    const std::uint32_t stamps[] = {static_cast<std::uint32_t>(stamp),
                                    static_cast<std::uint32_t>(stamp / 86400 * 86400 + 86399)};
    for (const std::uint32_t s : stamps) {
      const std::time_t t = static_cast<std::time_t>(s);
      std::tm tm{};
      ASSERT_NE(gmtime_r(&t, &tm), nullptr);
      char expected[32];
      ASSERT_EQ(std::strftime(expected, sizeof expected, "%Y-%m-%d %I:%M:%S", &tm), 19u);
      ASSERT_EQ(FormatBuildDate(s), expected) << s;
      ASSERT_EQ(std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &tm), 20u);
      ASSERT_EQ(FormatIsoDate(s), expected) << s;
    }
  }
}

}  // namespace
}  // namespace l2bi
