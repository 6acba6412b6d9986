#include "catalogue/release_windows.h"
#include "report/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {
namespace {

// "YYYY-MM-DD" in UTC seconds by the C library's calendar, not by the one under test.
std::uint32_t Start(const char* day) {
  std::tm fields{};
  EXPECT_EQ(std::sscanf(day, "%d-%d-%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday), 3);
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  return static_cast<std::uint32_t>(timegm(&fields));
}

std::uint32_t End(const char* day) { return Start(day) + kLastSecondOfDay; }

Release Entry(const char* line, const char* name) {
  Release release;
  release.line = line;
  release.name = name;
  release.protocols = {1};
  release.sources = {"test"};
  return release;
}

DatedSign Sign(const char* line, const char* release, const char* region, const char* date,
               bool uncertain = false) {
  DatedSign sign;
  sign.line = line;
  sign.release = release;
  sign.region = region;
  sign.event = "launch";
  sign.uncertain = uncertain;
  sign.source = "https://example.org/";
  EXPECT_TRUE(ParseSignDate(date, &sign)) << date;
  return sign;
}

struct Window {
  std::optional<std::uint32_t> from, to;
  bool operator==(const Window& other) const { return from == other.from && to == other.to; }
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << (w.from ? std::to_string(*w.from) : "open") << ".."
             << (w.to ? std::to_string(*w.to) : "open");
}

Window Of(const Release& r) { return {r.builtFrom, r.builtTo}; }

// Each case is one line of releases A, B, C (oldest first) and its signs: the windows the
// policy gives each of them.
TEST(ComputeReleaseWindowsTest, AppliesTheWindowPolicyToALine) {
  const std::optional<std::uint32_t> open;
  const struct {
    const char* what;
    std::vector<DatedSign> signs;
    Window a, b, c;
  } cases[] = {
      {"no signs, no windows", {}, {open, open}, {open, open}, {open, open}},
      {"a Korean sign opens 12 months before it and closes the releases before it 24 months "
       "after; before any sign, and after the last, windows are open",
       {Sign("L", "C", "KR", "2010-01-20")},
       {open, End("2012-01-20")}, {open, End("2012-01-20")}, {Start("2009-01-20"), open}},
      {"a sign elsewhere opens 24 months before and closes 12 after",
       {Sign("L", "A", "NA", "2010-01-20"), Sign("L", "B", "NA", "2012-06-08")},
       {Start("2008-01-20"), End("2013-06-08")}, {Start("2010-06-08"), open},
       {Start("2010-06-08"), open}},
      {"a Korean sign of the next release closes 24 months after it",
       {Sign("L", "A", "NA", "2010-01-20"), Sign("L", "B", "KR", "2010-06-08")},
       {Start("2008-01-20"), End("2012-06-08")}, {Start("2009-06-08"), open},
       {Start("2009-06-08"), open}},
      {"a release without signs takes its first day from the one before and its last from "
       "the one after",
       {Sign("L", "A", "KR", "2004-07-15"), Sign("L", "C", "KR", "2007-04-11")},
       {Start("2003-07-15"), End("2009-04-11")}, {Start("2003-07-15"), End("2009-04-11")},
       {Start("2006-04-11"), open}},
      {"a later release seen earlier opens the windows before it (the earliest opening of "
       "its own and every later sign)",
       {Sign("L", "A", "KR", "2011-06"), Sign("L", "B", "KR", "2012-03-07"),
        Sign("L", "C", "KR", "2011-12-03")},
       {Start("2010-06-01"), End("2014-03-07")}, {Start("2010-12-03"), End("2014-03-07")},
       {Start("2010-12-03"), open}},
      {"a month opens on its first day and closes on its last",
       {Sign("L", "A", "NA", "2004-07"), Sign("L", "B", "NA", "2004-12")},
       {Start("2002-07-01"), End("2005-12-31")}, {Start("2002-12-01"), open},
       {Start("2002-12-01"), open}},
      {"a day the month moved to lacks is its last day",
       {Sign("L", "A", "NA", "2012-02-29"), Sign("L", "B", "KR", "2012-02-29")},
       {Start("2010-02-28"), End("2014-02-28")}, {Start("2011-02-28"), open},
       {Start("2011-02-28"), open}},
      {"an uncertain sign never anchors: B takes A's first day and C is A's next release",
       {Sign("L", "A", "NA", "2012-10-24"), Sign("L", "B", "NA", "2012-09-01", true),
        Sign("L", "C", "NA", "2013-03-01")},
       {Start("2010-09-01"), End("2014-03-01")}, {Start("2010-09-01"), End("2014-03-01")},
       {Start("2011-03-01"), open}},
      {"an uncertain sign widens: it opens A's window earlier and closes it later",
       {Sign("L", "A", "NA", "2012-11-21"), Sign("L", "A", "NA", "2012-10-24", true),
        Sign("L", "B", "NA", "2013-03-01"), Sign("L", "B", "NA", "2014-03-01", true)},
       {Start("2010-10-24"), End("2015-03-01")}, {Start("2011-03-01"), open},
       {Start("2011-03-01"), open}},
      {"only uncertain signs: no window at all",
       {Sign("L", "A", "NA", "2012-10-24", true), Sign("L", "C", "NA", "2013-03-01", true)},
       {open, open}, {open, open}, {open, open}},
      {"signs of another line and of unknown releases count for nothing",
       {Sign("Other", "A", "KR", "2001-01-01"), Sign("L", "Z", "KR", "2001-01-01"),
        Sign("L", "B", "KR", "2010-05-05")},
       {open, End("2012-05-05")}, {Start("2009-05-05"), open}, {Start("2009-05-05"), open}},
      {"ends are clamped to the 32-bit range",
       {Sign("L", "A", "NA", "1970-06-15"), Sign("L", "B", "KR", "2106-02-06")},
       {Start("1970-01-01"), End("2106-02-06")}, {Start("2105-02-06"), open},
       {Start("2105-02-06"), open}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Release> releases = {Entry("L", "A"), Entry("L", "B"), Entry("L", "C")};
    ComputeReleaseWindows(c.signs, &releases);
    EXPECT_EQ(Of(releases[0]), c.a);
    EXPECT_EQ(Of(releases[1]), c.b);
    EXPECT_EQ(Of(releases[2]), c.c);
    for (const Release& r : releases) {
      EXPECT_EQ(r.fromBasis.has_value(), r.builtFrom.has_value()) << r.name;
      EXPECT_EQ(r.toBasis.has_value(), r.builtTo.has_value()) << r.name;
    }
  }
}

TEST(ComputeReleaseWindowsTest, EntriesOfOneReleaseShareItsWindowAndHandWrittenOnesStay) {
  std::vector<Release> releases = {Entry("Main", "Freya"), Entry("Main", "High Five"),
                                   Entry("Main", "Freya"), Entry("Main", "High Five")};
  releases[3].builtFrom = Start("2000-01-01");
  releases[3].builtTo = End("2000-12-31");
  const std::vector<DatedSign> signs = {Sign("Main", "Freya", "KR", "2010-01-20"),
                                        Sign("Main", "High Five", "", "2011-06-08")};
  ComputeReleaseWindows(signs, &releases);
  EXPECT_EQ(Of(releases[0]), (Window{Start("2009-01-20"), End("2012-06-08")}));
  EXPECT_EQ(Of(releases[2]), Of(releases[0]));
  EXPECT_EQ(releases[2].fromBasis, releases[0].fromBasis);
  EXPECT_EQ(Of(releases[1]), (Window{Start("2009-06-08"), std::nullopt}));
  EXPECT_EQ(Of(releases[3]), (Window{Start("2000-01-01"), End("2000-12-31")}));
  EXPECT_FALSE(releases[3].fromBasis);
  EXPECT_FALSE(releases[3].toBasis);
}

// The sentence a person reads: which sign, how far, and what kind of date.
TEST(ComputeReleaseWindowsTest, EachComputedEndNamesItsSign) {
  std::vector<Release> releases = {Entry("Main", "Glory Days"), Entry("Main", "Lindvior"),
                                   Entry("Main", "Ertheia")};
  std::vector<DatedSign> signs = {Sign("Main", "Glory Days", "", "2012-11-21"),
                                  Sign("Main", "Glory Days", "", "2012-10-24", true),
                                  Sign("Main", "Ertheia", "KR", "2013-10")};
  signs[0].event = "protocol 480 listed";
  signs[1].event = "protocol 479 listed";
  signs[2].event = "revealed";
  ComputeReleaseWindows(signs, &releases);
  EXPECT_EQ(releases[0].fromBasis,
            "24 months before Glory Days (protocol 479 listed), 2012-10-24, a date its source "
            "marks uncertain");
  EXPECT_EQ(releases[1].fromBasis, releases[0].fromBasis);
  EXPECT_EQ(releases[1].toBasis, "24 months after Ertheia (revealed, KR), 2013-10");
  EXPECT_EQ(releases[2].fromBasis, "12 months before Ertheia (revealed, KR), 2013-10");
  EXPECT_FALSE(releases[2].toBasis);
}

TEST(ParseSignDateTest, ReadsDaysAndMonthsAndLeavesTheSignAloneOtherwise) {
  const struct {
    const char* text;
    bool read;
    int year, month, day;
  } cases[] = {
      {"2010-01-20", true, 2010, 1, 20},
      {"2008-04", true, 2008, 4, 0},
      {"1970-01", true, 1970, 1, 0},
      {"2106-02-06", true, 2106, 2, 6},
      {"2106-02", true, 2106, 2, 0},
      {"2024-02-29", true, 2024, 2, 29},
      {"2023-02-29", false, 0, 0, 0},
      {"2106-02-07", false, 0, 0, 0},
      {"2106-03", false, 0, 0, 0},
      {"1969-12", false, 0, 0, 0},
      {"2008-13", false, 0, 0, 0},
      {"2008-00", false, 0, 0, 0},
      {"2008", false, 0, 0, 0},
      {"2008-4", false, 0, 0, 0},
      {"2008/04", false, 0, 0, 0},
      {"+008-04", false, 0, 0, 0},
      {"2008-04-1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DatedSign sign;
    sign.year = sign.month = sign.day = 0xCC;
    EXPECT_EQ(ParseSignDate(c.text, &sign), c.read);
    if (c.read) {
      EXPECT_EQ(sign.year, c.year);
      EXPECT_EQ(sign.month, c.month);
      EXPECT_EQ(sign.day, c.day);
      EXPECT_EQ(SignDateText(sign), c.text);
    } else {
      EXPECT_EQ(sign.year, 0xCC);
      EXPECT_EQ(sign.month, 0xCC);
      EXPECT_EQ(sign.day, 0xCC);
    }
  }
}

}  // namespace
}  // namespace l2bi
