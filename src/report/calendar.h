// The one calendar of the program: UTC days and seconds since 1970-01-01, the proleptic
// Gregorian calendar with days of exactly 86400 seconds, and days as the catalogue, folder
// names and reports write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace l2bi {

constexpr std::uint32_t kSecondsPerDay = 86400;
// The last second of a day, counted from its first second.
constexpr std::uint32_t kLastSecondOfDay = kSecondsPerDay - 1;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// The date of a count of days since 1970-01-01, and the count of days of a date; exact for
// every day a 32-bit stamp reaches, on every platform (the runtime's gmtime on 32-bit
// Windows stops in 2038).
CivilDate CivilFromDays(std::int64_t days);
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

// The UTC second at which the given day begins (00:00:00), for a real date of the proleptic
// Gregorian calendar from 1970-01-01 to 2106-02-06: the last day whose every second fits in an
// unsigned 32-bit time stamp. None for any other date (2023-02-29, 2024-13-01, 1969-12-31).
std::optional<std::uint32_t> DayStart(int year, int month, int day);

// DayStart of text written exactly as "YYYY-MM-DD": ten characters, ASCII digits, no sign and
// no spaces. None for anything else.
std::optional<std::uint32_t> ParseIsoDay(std::string_view text);

}  // namespace l2bi
