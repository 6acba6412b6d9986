#include "report/build_date.h"

#include <cstdio>

#include "report/calendar.h"

namespace l2bi {
namespace {

// `pattern` takes the year, month, day, hour, minute and second, in that order.
std::string Format(std::uint32_t timestamp, const char* pattern, bool twelveHour) {
  const std::int64_t seconds = timestamp;  // unsigned: 2^31 and above lie after 2038
  const CivilDate date = CivilFromDays(seconds / kSecondsPerDay);
  const unsigned secondOfDay = static_cast<unsigned>(seconds % kSecondsPerDay);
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
