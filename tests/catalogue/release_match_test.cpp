#include "catalogue/release_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "report/calendar.h"

namespace l2bi {
namespace {

std::uint32_t Noon(const char* day) {
  const std::optional<std::uint32_t> start = ParseIsoDay(day);
  EXPECT_TRUE(start) << day;
  return start.value_or(0) + 12 * 3600;
}

const char* KindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::kSha256: return "sha256";
    case MatchKind::kProtocolAndDate: return "protocol+date";
    case MatchKind::kProtocol: return "protocol";
  }
  return "?";
}

// "line / name / match" per candidate, best first: what a person reads off the result.
std::vector<std::string> Names(const ReleaseMatch& match) {
  std::vector<std::string> names;
  for (const ReleaseCandidate& c : match.candidates) {
    names.push_back(c.release->line + " / " + c.release->name + " / " + KindName(c.match));
  }
  return names;
}

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::vector<Release> BuiltInPlusUsersOwn() {
  std::vector<Release> catalogue = BuiltInReleases();
  Release mine;
  mine.line = "Mine";
  mine.name = "My Interlude build";
  mine.protocols = {99999};  // found by its digest alone
  mine.sha256 = {kDigest};
  mine.confidence = Confidence::kLow;
  mine.sources = {"me"};
  mine.origin = "/home/me/.config/l2buildinfo/releases.toml";
  catalogue.push_back(mine);
  return catalogue;
}

// The cases people ask about, against the catalogue the programs ship with.
TEST(MatchReleasesTest, NamesTheReleasesOfTheBuiltInCatalogue) {
  const std::vector<Release> catalogue = BuiltInPlusUsersOwn();
  const struct {
    const char* what;
    std::optional<std::uint32_t> protocol;
    std::optional<std::uint32_t> built;
    std::optional<std::string> sha256;
    MatchVerdict verdict;
    std::vector<std::string> candidates;
  } cases[] = {
      {"a 2011-06 engine with 273 is High Five alone: the Korean Homunculus window opens with "
       "Grand Crusade's sign of 2017",
       273, Noon("2011-06-15"), std::nullopt, MatchVerdict::kOne,
       {"Main / High Five / protocol+date"}},
      {"273 from 2021 is the Korean Homunculus, whose window is open at its end", 273,
       Noon("2021-03-01"), std::nullopt, MatchVerdict::kOne,
       {"Main / Homunculus / Dawn of Heroes / protocol+date"}},
      {"a 2010 engine with 152 is Gracia Epilogue, neither Classic nor Etina's Fate", 152,
       Noon("2010-03-01"), std::nullopt, MatchVerdict::kOne,
       {"Main / Gracia Epilogue / protocol+date"}},
      {"a 2019 engine with 152 fits both Etina's Fate and Classic Seven Signs, not Gracia "
       "Epilogue",
       152, Noon("2019-05-01"), std::nullopt, MatchVerdict::kAmbiguous,
       {"Main / Salvation: Orfen / Etina's Fate / protocol+date",
        "Classic / Seven Signs / protocol+date"}},
      {"152 built in 2022 is Etina's Fate: no later Main release has a date to close its window, "
       "while Classic Seven Signs closes 12 months after Kamael Ch. 1",
       152, Noon("2022-01-01"), std::nullopt, MatchVerdict::kOne,
       {"Main / Salvation: Orfen / Etina's Fate / protocol+date"}},
      {"152 built in 2014 is past Gracia Epilogue and before the other two: all three are given",
       152, Noon("2014-05-13"), std::nullopt, MatchVerdict::kDateFitsNone,
       {"Main / Gracia Epilogue / protocol", "Main / Salvation: Orfen / Etina's Fate / protocol",
        "Classic / Seven Signs / protocol"}},
      {"28 built for the 2018 North American Classic launch is Classic, not Infinite Odyssey", 28,
       Noon("2018-09-15"), std::nullopt, MatchVerdict::kOne,
       {"Classic / Age of Splendor / protocol+date"}},
      {"746 in 2007 is Interlude", 746, Noon("2007-06-15"), std::nullopt, MatchVerdict::kOne,
       {"Main / Interlude / protocol+date"}},
      {"746 without a date is Interlude by number alone", 746, std::nullopt, std::nullopt,
       MatchVerdict::kOne, {"Main / Interlude / protocol"}},
      {"746 built in 2020 fits no window, and Interlude is still given", 746, Noon("2020-01-01"),
       std::nullopt, MatchVerdict::kDateFitsNone, {"Main / Interlude / protocol"}},
      {"414 built in 2023 is the Korean Source of Flame or Essence, not Goddess of Destruction",
       414, Noon("2023-01-01"), std::nullopt, MatchVerdict::kAmbiguous,
       {"Main / The Source of Flame / protocol+date", "Essence / Assassin / protocol+date"}},
      {"414 built in 2011 is Goddess of Destruction alone: Essence opens two years before its "
       "launch notes of 2019",
       414, Noon("2011-12-01"), std::nullopt, MatchVerdict::kOne,
       {"Main / Goddess of Destruction: Awakening / protocol+date"}},
      {"228 built in 2016 is Prelude of War: neither Classic's nor Essence's window has opened",
       228, Noon("2016-06-01"), std::nullopt, MatchVerdict::kOne,
       {"Main / Prelude of War / Shadow of the Kamael / protocol+date"}},
      {"520 on 2017-08-27, the day before Essence's window (2017-09-27 less 30 days), is Main "
       "alone",
       520, Noon("2017-08-27"), std::nullopt, MatchVerdict::kOne,
       {"Main / Wolf Waker / protocol+date"}},
      {"520 on 2017-08-28, its window's first day with the margin, is Essence Rose Vain too", 520,
       Noon("2017-08-28"), std::nullopt, MatchVerdict::kAmbiguous,
       {"Main / Wolf Waker / protocol+date", "Essence / Rose Vain / protocol+date"}},
      {"520 from 2025 is Wolf Waker or Essence Rose Vain", 520, Noon("2025-06-01"), std::nullopt,
       MatchVerdict::kAmbiguous,
       {"Main / Wolf Waker / protocol+date", "Essence / Rose Vain / protocol+date"}},
      {"851 in 2008 has two readings, the better-sourced first", 851, Noon("2008-06-01"),
       std::nullopt, MatchVerdict::kAmbiguous,
       {"Main / Gracia Part 1 / protocol+date", "Main / Hellbound / protocol+date"}},
      {"an unknown number is not the nearest release", 745, Noon("2007-06-15"), std::nullopt,
       MatchVerdict::kUnknownNumber, {}},
      {"no version", std::nullopt, Noon("2007-06-15"), std::nullopt, MatchVerdict::kNoVersion, {}},
      {"a user's sha256 entry wins over the number and the date", 746, Noon("2007-06-15"),
       kDigest, MatchVerdict::kExact, {"Mine / My Interlude build / sha256"}},
      {"the digest is compared in lower case", 746, std::nullopt,
       "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", MatchVerdict::kExact,
       {"Mine / My Interlude build / sha256"}},
      {"a digest wins without a version too", std::nullopt, std::nullopt, kDigest,
       MatchVerdict::kExact, {"Mine / My Interlude build / sha256"}},
      {"an unlisted digest changes nothing", 746, Noon("2007-06-15"), std::string(64, '0'),
       MatchVerdict::kOne, {"Main / Interlude / protocol+date"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReleaseMatch match = MatchReleases(catalogue, c.protocol, c.built, c.sha256);
    EXPECT_EQ(match.verdict, c.verdict);
    EXPECT_EQ(Names(match), c.candidates);
    EXPECT_EQ(match.protocolVersion, c.protocol);
  }
}

Release Entry(const char* line, const char* name, std::uint32_t protocol, Confidence confidence,
              const char* from = nullptr, const char* to = nullptr) {
  Release r;
  r.line = line;
  r.name = name;
  r.protocols = {7, protocol};
  r.confidence = confidence;
  r.sources = {"test"};
  if (from != nullptr) {
    r.builtFrom = ParseIsoDay(from);
    r.builtTo = *ParseIsoDay(to) + kLastSecondOfDay;
  }
  return r;
}

// The rules, on small catalogues that isolate each one.
TEST(MatchReleasesTest, RulesOutOnlyByDatesClearlyOutsideAWindowAndRanksTheRest) {
  const std::vector<Release> windows = {
      Entry("Main", "Old", 152, Confidence::kMedium, "2009-06-01", "2010-12-31"),
      Entry("Classic", "New", 152, Confidence::kHigh, "2018-01-01", "2019-12-31"),
  };
  std::vector<Release> mixed = windows;
  mixed.push_back(Entry("Main", "Unwindowed", 152, Confidence::kHigh));
  // Windows open at one end: the newest release of a line, and one before any dated sign.
  std::vector<Release> open = {Entry("Main", "Newest", 152, Confidence::kHigh),
                               Entry("Main", "Oldest", 152, Confidence::kHigh)};
  open[0].builtFrom = ParseIsoDay("2018-01-01");
  open[1].builtTo = *ParseIsoDay("2005-12-31") + kLastSecondOfDay;
  const std::uint32_t newStart = *open[0].builtFrom;
  const std::uint32_t oldestEnd = *open[1].builtTo;

  const std::uint32_t oldEnd = *windows[0].builtTo;
  const std::uint32_t oldStart = *windows[0].builtFrom;
  const struct {
    const char* what;
    const std::vector<Release>* catalogue;
    std::optional<std::uint32_t> built;
    MatchVerdict verdict;
    std::vector<std::string> candidates;
  } cases[] = {
      {"inside one window", &windows, Noon("2010-01-01"), MatchVerdict::kOne,
       {"Main / Old / protocol+date"}},
      {"a dated fit ranks before a better-trusted entry without a window", &mixed,
       Noon("2010-01-01"), MatchVerdict::kAmbiguous,
       {"Main / Old / protocol+date", "Main / Unwindowed / protocol"}},
      {"the margin after a window still fits", &windows, oldEnd + kWindowMarginSeconds,
       MatchVerdict::kOne, {"Main / Old / protocol+date"}},
      {"one second past the margin rules out", &windows, oldEnd + kWindowMarginSeconds + 1,
       MatchVerdict::kDateFitsNone, {"Classic / New / protocol", "Main / Old / protocol"}},
      {"the margin before a window still fits", &windows, oldStart - kWindowMarginSeconds,
       MatchVerdict::kOne, {"Main / Old / protocol+date"}},
      {"one second before the margin rules out", &windows, oldStart - kWindowMarginSeconds - 1,
       MatchVerdict::kDateFitsNone, {"Classic / New / protocol", "Main / Old / protocol"}},
      {"an entry without a window survives any date", &mixed, Noon("2014-01-01"),
       MatchVerdict::kOne, {"Main / Unwindowed / protocol"}},
      {"a window open at its end holds any later date", &open, Noon("2100-01-01"),
       MatchVerdict::kOne, {"Main / Newest / protocol+date"}},
      {"and still rules out an engine clearly before it", &open, newStart - kWindowMarginSeconds - 1,
       MatchVerdict::kDateFitsNone, {"Main / Newest / protocol", "Main / Oldest / protocol"}},
      {"its first day less the margin still fits", &open, newStart - kWindowMarginSeconds,
       MatchVerdict::kOne, {"Main / Newest / protocol+date"}},
      {"a window open at its start holds any earlier date", &open, 0u, MatchVerdict::kOne,
       {"Main / Oldest / protocol+date"}},
      {"and rules out an engine clearly after it", &open, oldestEnd + kWindowMarginSeconds + 1,
       MatchVerdict::kDateFitsNone, {"Main / Newest / protocol", "Main / Oldest / protocol"}},
      {"without a date: confidence, then catalogue order", &mixed, std::nullopt,
       MatchVerdict::kAmbiguous,
       {"Classic / New / protocol", "Main / Unwindowed / protocol", "Main / Old / protocol"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReleaseMatch match = MatchReleases(*c.catalogue, 152, c.built, std::nullopt);
    EXPECT_EQ(match.verdict, c.verdict);
    EXPECT_EQ(Names(match), c.candidates);
    // What the date ruled out is said, unless it ruled out everything (then all are shown).
    const std::size_t holding = c.catalogue->size();
    EXPECT_EQ(match.candidates.size() + match.ruledOut.size(), holding);
    if (match.verdict == MatchVerdict::kDateFitsNone) {
      EXPECT_TRUE(match.ruledOut.empty());
    }
  }
}

TEST(MatchReleasesTest, WindowsAtTheEndsOfTheTimeStampRangeDoNotWrap) {
  const std::vector<Release> catalogue = {
      Entry("Main", "First days", 1, Confidence::kHigh, "1970-01-01", "1970-01-10"),
      Entry("Main", "Last days", 2, Confidence::kHigh, "2106-01-01", "2106-02-06"),
  };
  EXPECT_EQ(Names(MatchReleases(catalogue, 1, 0u, std::nullopt)),
            (std::vector<std::string>{"Main / First days / protocol+date"}));
  EXPECT_EQ(Names(MatchReleases(catalogue, 2, 0xFFFFFFFFu, std::nullopt)),
            (std::vector<std::string>{"Main / Last days / protocol+date"}));
  EXPECT_EQ(MatchReleases(catalogue, 2, 0u, std::nullopt).verdict, MatchVerdict::kDateFitsNone);
  EXPECT_EQ(MatchReleases(catalogue, 1, 0xFFFFFFFFu, std::nullopt).verdict,
            MatchVerdict::kDateFitsNone);
}

TEST(MatchReleasesTest, KeepsUsersEntriesAfterBuiltInOnesOfEqualRank) {
  std::vector<Release> catalogue = {
      Entry("Main", "Built-in A", 152, Confidence::kMedium),
      Entry("Main", "Built-in B", 152, Confidence::kMedium),
      Entry("Mine", "User C", 152, Confidence::kMedium),
      Entry("Mine", "User D", 152, Confidence::kMedium),
  };
  const std::vector<std::string> expected = {
      "Main / Built-in A / protocol", "Main / Built-in B / protocol", "Mine / User C / protocol",
      "Mine / User D / protocol"};
  EXPECT_EQ(Names(MatchReleases(catalogue, 152, std::nullopt, std::nullopt)), expected);
  // Several entries listing one digest are all exact, ranked the same way.
  for (Release& r : catalogue) r.sha256 = {kDigest};
  catalogue[3].confidence = Confidence::kHigh;
  EXPECT_EQ(Names(MatchReleases(catalogue, 999, std::nullopt, kDigest)),
            (std::vector<std::string>{"Mine / User D / sha256", "Main / Built-in A / sha256",
                                      "Main / Built-in B / sha256", "Mine / User C / sha256"}));
}

Release OpenEntry(const char* name, const char* from, const char* to) {
  Release r = Entry("Main", name, 152, Confidence::kMedium);
  if (from != nullptr) r.builtFrom = ParseIsoDay(from);
  if (to != nullptr) r.builtTo = *ParseIsoDay(to) + kLastSecondOfDay;
  return r;
}

// The newest release of a line may have a first day and no last: it still rules out engines
// linked clearly before it, and nothing after.
TEST(MatchReleasesTest, AWindowOpenAtOneEndRulesOutOnlyOnItsClosedSide) {
  const std::vector<Release> catalogue = {
      OpenEntry("Opens in 2019", "2019-08-14", nullptr),
      OpenEntry("Closes in 2011", nullptr, "2011-08-24"),
  };
  const struct {
    const char* what;
    std::uint32_t built;
    std::vector<std::string> candidates;
    std::vector<std::string> ruledOut;
  } cases[] = {
      {"long after both", Noon("2030-01-01"), {"Main / Opens in 2019 / protocol+date"},
       {"Main / Closes in 2011 / protocol"}},
      {"long before both", Noon("2005-01-01"), {"Main / Closes in 2011 / protocol+date"},
       {"Main / Opens in 2019 / protocol"}},
      {"within the margin before the first day", *ParseIsoDay("2019-08-14") - 10 * kSecondsPerDay,
       {"Main / Opens in 2019 / protocol+date"}, {"Main / Closes in 2011 / protocol"}},
      {"between the two, clear of both margins", Noon("2015-01-01"),
       {"Main / Opens in 2019 / protocol", "Main / Closes in 2011 / protocol"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReleaseMatch match = MatchReleases(catalogue, 152, c.built, std::nullopt);
    EXPECT_EQ(Names(match), c.candidates);
    std::vector<std::string> ruledOut;
    for (const ReleaseCandidate& r : match.ruledOut) {
      ruledOut.push_back(r.release->line + " / " + r.release->name + " / " + KindName(r.match));
    }
    EXPECT_EQ(ruledOut, c.ruledOut);
  }
}

TEST(MatchReleasesTest, TellsHowEachDateStandsToAWindow) {
  const Release closed = OpenEntry("Closed", "2009-06-01", "2010-12-31");
  const Release none = Entry("Main", "None", 152, Confidence::kHigh);
  const std::uint32_t end = *closed.builtTo;
  EXPECT_EQ(FitDate(closed, std::nullopt), DateFit::kNoDate);
  EXPECT_EQ(FitDate(none, Noon("2010-01-01")), DateFit::kNoWindow);
  EXPECT_EQ(FitDate(closed, end), DateFit::kInside);
  EXPECT_EQ(FitDate(closed, end + 1), DateFit::kNear);
  EXPECT_EQ(FitDate(closed, end + kWindowMarginSeconds), DateFit::kNear);
  EXPECT_EQ(FitDate(closed, end + kWindowMarginSeconds + 1), DateFit::kOutside);
  EXPECT_EQ(FitDate(closed, *closed.builtFrom - 1), DateFit::kNear);
}

}  // namespace
}  // namespace l2bi
