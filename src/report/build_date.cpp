#include "report/build_date.h"

#include <cstdio>

namespace l2bi {
namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Proleptic Gregorian date of a count of days since 1970-01-01 (H. Hinnant's
// civil_from_days). Exact for every day a 32-bit stamp reaches, on every platform:
// the runtime's gmtime on 32-bit Windows stops in 2038.
CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;  // from 1970-01-01 to 0000-03-01
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;                                 // [0, 146096]
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;     // [0, 399]
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;                       // March is 0
  const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

// `pattern` takes the year, month, day, hour, minute and second, in that order.
std::string Format(std::uint32_t timestamp, const char* pattern, bool twelveHour) {
  const std::int64_t seconds = timestamp;  // unsigned: 2^31 and above lie after 2038
  const CivilDate date = CivilFromDays(seconds / 86400);
  const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
  unsigned hour = secondOfDay / 3600;
  if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;  // strftime's %I
  char text[32];
  std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(date.year), date.month,
                date.day, hour, secondOfDay / 60 % 60, secondOfDay % 60);
  return text;
}

}  // namespace

std::string FormatBuildDate(std::uint32_t timestamp) {
  return Format(timestamp, "%04u-%02u-%02u %02u:%02u:%02u", true);
}

std::string FormatIsoDate(std::uint32_t timestamp) {
  return Format(timestamp, "%04u-%02u-%02uT%02u:%02u:%02uZ", false);
}

std::string FormatIsoDay(std::uint32_t timestamp) {
  return Format(timestamp, "%04u-%02u-%02u", false);  // the time of day is left unused
}

}  // namespace l2bi
