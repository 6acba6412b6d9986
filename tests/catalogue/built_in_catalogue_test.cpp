// The catalogue the programs ship with: data/releases.toml, and the C++ made from it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "catalogue/built_in_releases.h"
#include "report/calendar.h"
#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_file.h"

namespace l2bi {
namespace {

std::string FileText() {
  std::ifstream file(L2BI_RELEASES_TOML, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_TRUE(file.good() || file.eof()) << L2BI_RELEASES_TOML;
  return text.str();
}

std::vector<Release> ParsedFile() {
  std::vector<Release> releases;
  std::string error;
  EXPECT_TRUE(ParseCatalogue(FileText(), "releases.toml", &releases, &error)) << error;
  return releases;
}

std::string Describe(const Release& r) {
  std::string text = r.line + " / " + r.name + " /";
  for (const std::uint32_t p : r.protocols) text += " " + std::to_string(p);
  for (const std::string& region : r.regions) text += " " + region;
  return text;
}

TEST(BuiltInCatalogueTest, TheFileParsesAndHasEntriesOfEveryLine) {
  const std::vector<Release> releases = ParsedFile();
  std::set<std::string> lines;
  for (const Release& r : releases) lines.insert(r.line);
  EXPECT_EQ(lines, (std::set<std::string>{"Main", "Classic", "Essence"}));
  EXPECT_GT(releases.size(), 90u);
}

TEST(BuiltInCatalogueTest, TheCompiledDataEqualsTheFileEntryForEntry) {
  const std::vector<Release> parsed = ParsedFile();
  const std::vector<Release> built = BuiltInReleases();
  ASSERT_EQ(built.size(), parsed.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(Describe(parsed[i]));
    const Release& b = built[i];
    const Release& p = parsed[i];
    EXPECT_EQ(b.line, p.line);
    EXPECT_EQ(b.name, p.name);
    EXPECT_EQ(b.protocols, p.protocols);
    EXPECT_EQ(b.regions, p.regions);
    EXPECT_EQ(b.builtFrom, p.builtFrom);
    EXPECT_EQ(b.builtTo, p.builtTo);
    EXPECT_EQ(b.fromBasis, p.fromBasis);
    EXPECT_EQ(b.toBasis, p.toBasis);
    EXPECT_EQ(b.disputes, p.disputes);
    EXPECT_EQ(b.sha256, p.sha256);
    EXPECT_EQ(b.confidence, p.confidence);
    EXPECT_EQ(b.sources, p.sources);
    EXPECT_EQ(b.origin, "built-in");
  }
}

// CI's run of the check over the file the programs ship with.
TEST(BuiltInCatalogueTest, KeepsEveryRuleOfTheCatalogueCheck) {
  EXPECT_EQ(CheckCatalogue(FileText(), "releases.toml"), std::vector<std::string>());
}

// No window of the built-in catalogue is written by hand: each end it has rests on a sign,
// and says which.
TEST(BuiltInCatalogueTest, EveryWindowIsComputedFromSigns) {
  const std::string text = FileText();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    EXPECT_FALSE(std::regex_search(line, std::regex("^[ \t]*\"?built\"?[ \t]*=")))
        << "releases.toml:" << number << ": " << line;
  }
  std::size_t windows = 0;
  for (const Release& r : ParsedFile()) {
    SCOPED_TRACE(Describe(r));
    EXPECT_EQ(r.fromBasis.has_value(), r.builtFrom.has_value());
    EXPECT_EQ(r.toBasis.has_value(), r.builtTo.has_value());
    if (r.builtFrom) {
      EXPECT_EQ(*r.builtFrom % kSecondsPerDay, 0u);
    }
    if (r.builtTo) {
      EXPECT_EQ(*r.builtTo % kSecondsPerDay, kLastSecondOfDay);
    }
    if (r.builtFrom && r.builtTo) {
      EXPECT_LT(*r.builtFrom, *r.builtTo);
    }
    if (r.builtFrom || r.builtTo) ++windows;
  }
  EXPECT_GT(windows, 0u);  // the file has signs, and they reach its entries
}

TEST(BuiltInCatalogueTest, TheCatalogueDateIsTheFilesOwn) {
  std::smatch match;
  const std::string text = FileText();
  ASSERT_TRUE(std::regex_search(text, match, std::regex("(^|\n)updated = ([0-9-]+)\n")));
  EXPECT_EQ(BuiltInCatalogueDate(), match[2].str());
  EXPECT_TRUE(ParseIsoDay(BuiltInCatalogueDate())) << BuiltInCatalogueDate();
}

TEST(BuiltInCatalogueTest, NoTwoEntriesAreTheSame) {
  std::set<std::tuple<std::string, std::string, std::vector<std::uint32_t>, std::vector<std::string>>>
      seen;
  for (const Release& r : ParsedFile()) {
    EXPECT_TRUE(seen.insert({r.line, r.name, r.protocols, r.regions}).second) << Describe(r);
  }
}

}  // namespace
}  // namespace l2bi
