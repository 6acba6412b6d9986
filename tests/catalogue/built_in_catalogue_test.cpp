// The catalogue the programs ship with: data/releases.toml, and the C++ made from it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_file.h"

namespace l2bi {
namespace {

std::vector<Release> ParsedFile() {
  std::ifstream file(L2BI_RELEASES_TOML, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<Release> releases;
  std::string error;
  EXPECT_TRUE(file.good() || file.eof()) << L2BI_RELEASES_TOML;
  EXPECT_TRUE(ParseCatalogue(text.str(), "releases.toml", &releases, &error)) << error;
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
    EXPECT_EQ(b.sha256, p.sha256);
    EXPECT_EQ(b.confidence, p.confidence);
    EXPECT_EQ(b.sources, p.sources);
    EXPECT_EQ(b.origin, "built-in");
  }
}

TEST(BuiltInCatalogueTest, EveryEntryIsWellFormedAndEveryWindowHasADatedSource) {
  const std::regex year("(19|20)[0-9]{2}");
  for (const Release& r : ParsedFile()) {
    SCOPED_TRACE(Describe(r));
    EXPECT_FALSE(r.sources.empty());
    EXPECT_FALSE(r.protocols.empty());
    for (const std::uint32_t p : r.protocols) EXPECT_LE(p, 2147483647u);
    ASSERT_EQ(r.builtFrom.has_value(), r.builtTo.has_value());
    if (!r.builtFrom) continue;
    EXPECT_EQ(*r.builtFrom % 86400, 0u);
    EXPECT_EQ(*r.builtTo % 86400, 86399u);
    EXPECT_LT(*r.builtFrom, *r.builtTo);
    bool dated = false;
    for (const std::string& source : r.sources) dated = dated || std::regex_search(source, year);
    EXPECT_TRUE(dated) << "a window without a dated source";
  }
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
