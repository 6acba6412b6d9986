#include "report/calendar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace l2bi {
namespace {

TEST(DayStartTest, GivesMidnightUtcForRealDaysInTheRange) {
  const struct {
    int year, month, day;
    std::optional<std::uint32_t> start;
  } cases[] = {
      {1970, 1, 1, 0u},
      {2000, 2, 29, 951782400u},          // divisible by 400: a leap year
      {2004, 2, 29, 1078012800u},
      {2011, 6, 8, 1307491200u},
      {2106, 2, 6, 4294857600u},          // its last second is 4294943999
      {2106, 2, 7, std::nullopt},         // begins in range, ends after 2^32 - 1
      {1969, 12, 31, std::nullopt},
      {2023, 2, 29, std::nullopt},
      {2100, 2, 29, std::nullopt},        // divisible by 100, not by 400
      {2024, 4, 31, std::nullopt},
      {2024, 13, 1, std::nullopt},
      {2024, 0, 1, std::nullopt},
      {2024, 1, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(DayStart(c.year, c.month, c.day), c.start);
  }
}

// Against the C library's calendar (64-bit time_t), every day of the range.
TEST(DayStartTest, AgreesWithGmtimeOnEveryDay) {
  for (std::int64_t stamp = 0; stamp + 86399 <= 0xFFFFFFFFll; stamp += 86400) {
    const std::time_t t = static_cast<std::time_t>(stamp);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    ASSERT_EQ(DayStart(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), std::uint32_t(stamp)) << stamp;
  }
}

TEST(ParseIsoDayTest, AcceptsOnlyTenCharacterDays) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> start;
  } cases[] = {
      {"2011-06-08", 1307491200u},
      {"1970-01-01", 0u},
      {"2011-6-08", std::nullopt},
      {"2011-06-8", std::nullopt},
      {"2011/06/08", std::nullopt},
      {"20110608", std::nullopt},
      {" 2011-06-08", std::nullopt},
      {"2011-06-08 ", std::nullopt},
      {"+011-06-08", std::nullopt},
      {"2011-0a-08", std::nullopt},
      {"2011-02-30", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIsoDay(c.text), c.start);
  }
}

}  // namespace
}  // namespace l2bi
