// The built-in catalogue's answers, generated from the catalogue itself, in the manner of rule
// sets that pair every rule with the cases it must match and must not: every window holds a
// client inside it and rules out one clearly outside, and for every protocol number that
// several entries share, the table of who is listed at which date is the one recorded in
// shared_protocols.txt. A change to the catalogue that moves an answer fails here until that
// table is written again (L2BI_WRITE_SHARED_PROTOCOLS=1) and the change is read in its diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "catalogue/release_match.h"

namespace l2bi {
namespace {

// A day by the C library's calendar: the table is read by people, and its dates should not
// rest on the code that computed the windows.
std::string Day(std::uint32_t seconds) {
  const std::time_t time = seconds;
  std::tm fields{};
  gmtime_r(&time, &fields);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &fields);
  return text;
}

std::string Name(const Release& r) {
  std::string text = r.line + " / " + r.name;
  if (!r.regions.empty()) {
    text += " (";
    for (std::size_t i = 0; i < r.regions.size(); ++i) text += (i ? ", " : "") + r.regions[i];
    text += ")";
  }
  return text;
}

bool Dated(const ReleaseMatch& match, const Release& entry) {
  return std::any_of(match.candidates.begin(), match.candidates.end(), [&](const ReleaseCandidate& c) {
    return c.release == &entry && c.match == MatchKind::kProtocolAndDate;
  });
}

bool Listed(const ReleaseMatch& match, const Release& entry) {
  return std::any_of(match.candidates.begin(), match.candidates.end(),
                     [&](const ReleaseCandidate& c) { return c.release == &entry; });
}

TEST(CatalogueCorpusTest, EveryWindowHoldsItsEndsAndRulesOutClientsClearlyOutside) {
  const std::vector<Release> catalogue = BuiltInReleases();
  std::size_t windows = 0;
  for (const Release& entry : catalogue) {
    if (!entry.builtFrom && !entry.builtTo) continue;
    ++windows;
    for (const std::uint32_t protocol : entry.protocols) {
      SCOPED_TRACE(Name(entry) + ", protocol " + std::to_string(protocol));
      std::vector<std::uint32_t> inside, outside;
      if (entry.builtFrom) {
        inside.push_back(*entry.builtFrom);
        if (*entry.builtFrom > kWindowMarginSeconds + kSecondsPerDay) {
          outside.push_back(*entry.builtFrom - kWindowMarginSeconds - kSecondsPerDay);
        }
      }
      if (entry.builtTo) {
        inside.push_back(*entry.builtTo);
        if (*entry.builtTo < 0xFFFFFFFFu - kWindowMarginSeconds - kSecondsPerDay) {
          outside.push_back(*entry.builtTo + kWindowMarginSeconds + kSecondsPerDay);
        }
      }
      for (const std::uint32_t stamp : inside) {
        SCOPED_TRACE("inside, " + Day(stamp));
        EXPECT_TRUE(Dated(MatchReleases(catalogue, protocol, stamp, std::nullopt), entry));
      }
      for (const std::uint32_t stamp : outside) {
        SCOPED_TRACE("outside, " + Day(stamp));
        const ReleaseMatch match = MatchReleases(catalogue, protocol, stamp, std::nullopt);
        EXPECT_FALSE(Dated(match, entry));
        // Only when the date fits none is every entry of the number given, by number alone.
        if (match.verdict != MatchVerdict::kDateFitsNone) {
          EXPECT_FALSE(Listed(match, entry));
        }
      }
    }
  }
  EXPECT_GT(windows, 0u);
}

const char* KindWord(MatchKind kind) {
  switch (kind) {
    case MatchKind::kSha256: return "by digest";
    case MatchKind::kProtocolAndDate: return "date fits";
    case MatchKind::kProtocol: return "no window";
  }
  return "?";
}

// What MatchReleases answers for `protocol` at `stamp`, as one line of the table.
std::string Listing(const std::vector<Release>& catalogue, std::uint32_t protocol,
                    std::uint32_t stamp) {
  const ReleaseMatch match = MatchReleases(catalogue, protocol, stamp, std::nullopt);
  std::string text;
  if (match.verdict == MatchVerdict::kDateFitsNone) text = "the date fits none of ";
  for (std::size_t i = 0; i < match.candidates.size(); ++i) {
    const ReleaseCandidate& c = match.candidates[i];
    text += (i ? "; " : "") + Name(*c.release);
    if (match.verdict != MatchVerdict::kDateFitsNone) text += std::string(" [") + KindWord(c.match) + "]";
  }
  return text;
}

// For each protocol number of several entries: the listing from the start of time, then each
// day on which it changes (a window's end, widened by the matching margin).
std::string SharedProtocolTable(const std::vector<Release>& catalogue) {
  std::map<std::uint32_t, std::vector<const Release*>> holders;
  for (const Release& entry : catalogue) {
    for (const std::uint32_t protocol : entry.protocols) holders[protocol].push_back(&entry);
  }
  std::ostringstream table;
  for (const auto& [protocol, entries] : holders) {
    if (entries.size() < 2) continue;
    std::set<std::uint32_t> changes = {0};
    for (const Release* entry : entries) {
      if (entry->builtFrom && *entry->builtFrom >= kWindowMarginSeconds) {
        changes.insert(*entry->builtFrom - kWindowMarginSeconds);
      }
      if (entry->builtTo && *entry->builtTo < 0xFFFFFFFFu - kWindowMarginSeconds) {
        changes.insert(*entry->builtTo + kWindowMarginSeconds + 1);
      }
    }
    table << protocol << "\n";
    std::string previous;
    for (const std::uint32_t change : changes) {
      const std::string listing = Listing(catalogue, protocol, change);
      if (listing == previous) continue;
      table << "  " << (change == 0 ? std::string("from the start") : "from " + Day(change))
            << ": " << listing << "\n";
      previous = listing;
    }
  }
  return table.str();
}

TEST(CatalogueCorpusTest, SharedProtocolNumbersListWhomTheRecordedTableSays) {
  const std::string table = SharedProtocolTable(BuiltInReleases());
  if (std::getenv("L2BI_WRITE_SHARED_PROTOCOLS") != nullptr) {
    std::ofstream(L2BI_SHARED_PROTOCOLS, std::ios::binary) << table;
  }
  std::ifstream file(L2BI_SHARED_PROTOCOLS, std::ios::binary);
  ASSERT_TRUE(file.good()) << L2BI_SHARED_PROTOCOLS;
  std::stringstream recorded;
  recorded << file.rdbuf();
  // Line by line, so that a failure names the answer that moved.
  std::istringstream now(table), then(recorded.str());
  std::string nowLine, thenLine;
  int number = 0;
  while (true) {
    const bool more = static_cast<bool>(std::getline(now, nowLine));
    const bool moreRecorded = static_cast<bool>(std::getline(then, thenLine));
    ++number;
    if (!more && !moreRecorded) break;
    ASSERT_EQ(more ? nowLine : "(end)", moreRecorded ? thenLine : "(end)")
        << "shared_protocols.txt:" << number
        << ": the catalogue's answers moved; if that is meant, run this test with "
           "L2BI_WRITE_SHARED_PROTOCOLS=1 and commit the table with the change";
  }
}

}  // namespace
}  // namespace l2bi
