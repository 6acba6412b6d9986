#include "catalogue/release_windows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "report/calendar.h"

namespace l2bi {
namespace {

bool InKorea(const DatedSign& sign) { return sign.region == "KR"; }

// The last day of a month that DayStart knows, at most 31; 0 when it knows none of its days.
int LastDayOf(int year, int month) {
  for (int day = 31; day >= 1; --day) {
    if (DayStart(year, month, day)) return day;
  }
  return 0;
}

struct MovedMonth {
  int year;
  int month;
};

// `months` may be negative. Years stay far from int's limits: signs lie in 1970 to 2106.
MovedMonth MoveMonths(int year, int month, int months) {
  const int index = year * 12 + (month - 1) + months;
  return {index / 12, index % 12 + 1};
}

// The first second of a sign's opening day; 0 when that day would precede 1970.
std::uint32_t OpeningSecond(const DatedSign& sign) {
  const int months = InKorea(sign) ? kMonthsBeforeKoreanSign : kMonthsBeforeOtherSign;
  const MovedMonth moved = MoveMonths(sign.year, sign.month, -months);
  const int last = LastDayOf(moved.year, moved.month);
  if (last == 0) return 0;
  const int day = sign.day == 0 ? 1 : std::min(sign.day, last);
  return DayStart(moved.year, moved.month, day).value_or(0);
}

// The last second of a sign's closing day, at most that of 2106-02-06.
std::uint32_t ClosingSecond(const DatedSign& sign) {
  const std::uint32_t latest = *DayStart(2106, 2, 6) + kLastSecondOfDay;
  const int months = InKorea(sign) ? kMonthsAfterKoreanSign : kMonthsAfterOtherSign;
  const MovedMonth moved = MoveMonths(sign.year, sign.month, months);
  const int last = LastDayOf(moved.year, moved.month);
  if (last == 0) return latest;
  const int day = sign.day == 0 ? last : std::min(sign.day, last);
  return *DayStart(moved.year, moved.month, day) + kLastSecondOfDay;
}

std::string Basis(const DatedSign& sign, bool opening) {
  const int months = opening ? (InKorea(sign) ? kMonthsBeforeKoreanSign : kMonthsBeforeOtherSign)
                             : (InKorea(sign) ? kMonthsAfterKoreanSign : kMonthsAfterOtherSign);
  std::string text = std::to_string(months) + (opening ? " months before " : " months after ") +
                     sign.release + " (" + sign.event;
  if (!sign.region.empty()) text += ", " + sign.region;
  text += "), " + SignDateText(sign);
  if (sign.uncertain) text += ", a date its source marks uncertain";
  return text;
}

// One release of a line, with its signs in the file's order.
struct Step {
  const std::string* line;
  const std::string* name;
  std::vector<const DatedSign*> signs;
  bool anchored = false;  // has a sign not marked uncertain
  std::optional<std::uint32_t> from, to;
  std::optional<std::string> fromBasis, toBasis;
};

// The window ends of every release of one line, `steps` in the line's order.
void ComputeLine(std::vector<Step*>& steps) {
  const std::size_t count = steps.size();
  for (std::size_t at = 0; at < count; ++at) {
    Step& step = *steps[at];
    std::size_t anchor = at + 1;  // none
    for (std::size_t i = at + 1; i-- > 0;) {
      if (steps[i]->anchored) {
        anchor = i;
        break;
      }
    }
    if (anchor <= at) {
      const DatedSign* earliest = nullptr;
      std::uint32_t first = 0;
      for (std::size_t i = anchor; i < count; ++i) {
        for (const DatedSign* sign : steps[i]->signs) {
          const std::uint32_t second = OpeningSecond(*sign);
          if (earliest == nullptr || second < first) {
            earliest = sign;
            first = second;
          }
        }
      }
      step.from = first;
      step.fromBasis = Basis(*earliest, true);
    }
    std::size_t next = count;  // none
    for (std::size_t i = at + 1; i < count; ++i) {
      if (steps[i]->anchored) {
        next = i;
        break;
      }
    }
    if (next < count) {
      const DatedSign* latest = nullptr;
      std::uint32_t last = 0;
      for (std::size_t i = 0; i <= next; ++i) {
        for (const DatedSign* sign : steps[i]->signs) {
          const std::uint32_t second = ClosingSecond(*sign);
          if (latest == nullptr || second > last) {
            latest = sign;
            last = second;
          }
        }
      }
      step.to = last;
      step.toBasis = Basis(*latest, false);
    }
  }
}

int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

bool ParseSignDate(std::string_view text, DatedSign* sign) {
  if (text.size() == 10) {
    const std::optional<std::uint32_t> day = ParseIsoDay(text);
    if (!day) return false;
    sign->year = Digits(text, 0, 4);
    sign->month = Digits(text, 5, 2);
    sign->day = Digits(text, 8, 2);
    return true;
  }
  if (text.size() != 7 || text[4] != '-') return false;
  const int year = Digits(text, 0, 4);
  const int month = Digits(text, 5, 2);
  // A month is real when its first day is.
  if (year < 0 || month < 0 || !DayStart(year, month, 1)) return false;
  sign->year = year;
  sign->month = month;
  sign->day = 0;
  return true;
}

std::string SignDateText(const DatedSign& sign) {
  std::string text = std::to_string(sign.year) + "-" + TwoDigits(sign.month);
  if (sign.day != 0) text += "-" + TwoDigits(sign.day);
  return text;
}

void ComputeReleaseWindows(const std::vector<DatedSign>& signs, std::vector<Release>* releases) {
  std::vector<Step> steps;
  const auto find = [&steps](const std::string& line, const std::string& name) -> Step* {
    for (Step& step : steps) {
      if (*step.line == line && *step.name == name) return &step;
    }
    return nullptr;
  };
  steps.reserve(releases->size());
  for (const Release& release : *releases) {
    if (find(release.line, release.name) == nullptr) {
      steps.push_back({&release.line, &release.name, {}, false, {}, {}, {}, {}});
    }
  }
  for (const DatedSign& sign : signs) {
    if (Step* step = find(sign.line, sign.release)) {
      step->signs.push_back(&sign);
      step->anchored = step->anchored || !sign.uncertain;
    }
  }
  std::vector<bool> done(steps.size(), false);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (done[i]) continue;
    std::vector<Step*> line;
    for (std::size_t j = i; j < steps.size(); ++j) {
      if (*steps[j].line == *steps[i].line) {
        line.push_back(&steps[j]);
        done[j] = true;
      }
    }
    ComputeLine(line);
  }
  for (Release& release : *releases) {
    if (release.builtFrom || release.builtTo) continue;
    const Step* step = find(release.line, release.name);
    release.builtFrom = step->from;
    release.builtTo = step->to;
    release.fromBasis = step->fromBasis;
    release.toBasis = step->toBasis;
  }
}

}  // namespace l2bi
