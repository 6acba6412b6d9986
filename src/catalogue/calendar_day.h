// Calendar days as the catalogue and folder names write them, turned into UTC seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace l2bi {

// The last second of a day, counted from its first second.
constexpr std::uint32_t kLastSecondOfDay = 86399;

// The UTC second at which the given day begins (00:00:00), for a real date of the proleptic
// Gregorian calendar from 1970-01-01 to 2106-02-06: the last day whose every second fits in an
// unsigned 32-bit time stamp. None for any other date (2023-02-29, 2024-13-01, 1969-12-31).
std::optional<std::uint32_t> DayStart(int year, int month, int day);

// DayStart of text written exactly as "YYYY-MM-DD": ten characters, ASCII digits, no sign and
// no spaces. None for anything else.
std::optional<std::uint32_t> ParseIsoDay(std::string_view text);

}  // namespace l2bi
