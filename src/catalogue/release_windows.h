// Release windows computed from dated signs: the days on which a release, or a neighbour of
// it in its line, was seen in public, turned into the span in which its engines may have been
// linked. The built-in catalogue and users' files both get their windows here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// Something public that happened to one release on a known day or in a known month: a launch,
// a test server, an update, a reveal, a client protocol recorded by a server project.
struct DatedSign {
  std::string line;      // the line and name of the release, as its entries write them
  std::string release;
  std::string region;    // "KR", "NA", ...; empty when the source names none
  std::string event;     // what happened, in a few words: "test server", "launch"
  int year = 0;
  int month = 0;         // 1 to 12
  int day = 0;           // 1 to 31, or 0 when the source gives only the month
  bool uncertain = false;  // the source itself marks the date as uncertain
  std::string source;
};

// How far a sign moves a window's end. Releases usually come to Korea first: a sign there
// opens a window 12 months before it (the engine is linked before the release goes public)
// and closes one 24 months after it (other regions move on to the next release later). A sign
// anywhere else, or in no named region, counts the other way round: the release may have come
// to Korea up to a year earlier, and the region itself moved on soon after.
constexpr int kMonthsBeforeKoreanSign = 12;
constexpr int kMonthsAfterKoreanSign = 24;
constexpr int kMonthsBeforeOtherSign = 24;
constexpr int kMonthsAfterOtherSign = 12;

// Reads a sign's date written "YYYY-MM-DD" or, for a month, "YYYY-MM": ASCII digits, a real
// date (or month) from 1970-01-01 to 2106-02-06. On success sets year, month and day (0 for a
// month) of `sign` and returns true; otherwise returns false and leaves `sign` untouched.
bool ParseSignDate(std::string_view text, DatedSign* sign);

// The date as the catalogue writes it: "2010-01-20", or "2008-04" for a month.
std::string SignDateText(const DatedSign& sign);

// Sets the window of every entry of `releases` that has neither end set yet (an entry whose
// window was written by hand keeps it), from the `signs` of the same catalogue:
// - A line's releases are in the order of their first entries; entries with the same line and
//   name are one release and get the same window. A sign belongs to the release it names;
//   signs naming no release of `releases` are ignored.
// - A sign's opening day is its date (the 1st, for a month) moved back by
//   kMonthsBeforeKoreanSign or kMonthsBeforeOtherSign; its closing day is its date (the
//   month's last day, for a month) moved forward by kMonthsAfterKoreanSign or
//   kMonthsAfterOtherSign. A day that the month moved to lacks is the month's last day.
// - The first day: the anchor is the release itself when it has a sign that its source does
//   not mark uncertain, else the nearest earlier release of the line that has one. The first
//   day is the earliest opening day of any sign of the anchor or of a release after it. No
//   anchor: the window is open at its start.
// - The last day: the next release is the nearest later release of the line that has a sign
//   not marked uncertain. The last day is the latest closing day of any sign of the next
//   release or of a release before it. No next release: the window is open at its end.
// Uncertain dates thus only ever widen a window. Each end that is set gets its basis: one
// sentence naming the sign it rests on, "12 months before Freya (test server, KR),
// 2010-01-20". Ends are clamped to the range of 32-bit time stamps.
void ComputeReleaseWindows(const std::vector<DatedSign>& signs, std::vector<Release>* releases);

}  // namespace l2bi
