// The UTC date and time of a link time stamp, as the report shows it.
#pragma once

#include <cstdint>
#include <string>

namespace l2bi {

// "YYYY-MM-DD hh:mm:ss" in UTC, with the hour on a 12-hour clock (00:xx shows as 12:xx)
// and no AM or PM: always 19 bytes. The stamp counts seconds since 1970-01-01 00:00:00
// UTC and is read as unsigned, so every value from 0 to 4294967295 has a date, the last
// being 2106-02-07 06:28:15.
std::string FormatBuildDate(std::uint32_t timestamp);

// The same instant in ISO 8601, UTC, on a 24-hour clock: "2014-05-13T16:53:20Z".
std::string FormatIsoDate(std::uint32_t timestamp);

// The UTC day of the time stamp alone: "2014-05-13".
std::string FormatIsoDay(std::uint32_t timestamp);

}  // namespace l2bi
