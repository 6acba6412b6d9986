#include "catalogue/catalogue_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bad_catalogues.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/source_address.h"

namespace l2bi {
namespace {

// One entry of line Main, written whole so that a case can change any key of it.
std::string Entry(const std::string& name, const std::string& protocols,
                  const std::string& extra = "", const std::string& confidence = "medium",
                  const std::string& sources = "[\"https://example.org/a\"]") {
  return "[[release]]\nline = \"Main\"\nname = \"" + name + "\"\nprotocols = " + protocols +
         "\nconfidence = \"" + confidence + "\"\nsources = " + sources + "\n" + extra;
}

std::string SignOf(const std::string& name, const std::string& date,
                   const std::string& source = "https://example.org/sign") {
  return "[[sign]]\nline = \"Main\"\nrelease = \"" + name + "\"\nregion = \"KR\"\n"
         "event = \"launch\"\ndate = \"" + date + "\"\nsource = \"" + source + "\"\n";
}

// Whatever ParseCatalogue refuses, the check refuses too, and in the same words.
TEST(CheckCatalogueTest, FindsEveryFaultParseCatalogueFinds) {
  for (const BadCatalogue& bad : BadCatalogues()) {
    SCOPED_TRACE(bad.what);
    const std::vector<std::string> faults = CheckCatalogue(bad.text, "releases.toml");
    EXPECT_NE(std::find(faults.begin(), faults.end(), bad.error), faults.end())
        << ::testing::PrintToString(faults);
  }
}

TEST(CheckCatalogueTest, AcceptsAFileThatKeepsEveryRule) {
  const std::string text =
      "updated = 2026-12-15\n" +
      Entry("Gracia Epilogue", "[146, 148, 152]", "regions = [\"NA\", \"RU\"]\n", "high",
            "[\"ax-grymyr/l2dn-server L2Dn/Documentation/Clients.md @4e7ceeb: 148\", "
            "\"joselabs/L2JMobius L2J_Mobius_CT_2.4_Epilogue/dist/game/config/Server.ini "
            "@20ee74fd9448b0c362187c3e735093a8bc3a7853\"]") +
      Entry("Helios", "[83]", "regions = [\"KR\"]\n") +
      Entry("Etina's Fate", "[152]", "", "high",
            "[\"https://www.example.org/etina\", \"PC Gamer, issue 300 (2017-05)\"]") +
      Entry("Salvation", "[140]", "disputes = [\"Salvation: Arena\"]\n") +
      Entry("Salvation: Arena", "[140]", "regions = [\"RU\"]\ndisputes = [\"Salvation\"]\n") +
      SignOf("Gracia Epilogue", "2009-06") + SignOf("Etina's Fate", "2017-11-29") +
      SignOf("Helios", "2012-06-01", "Inven (2012-06-02)");
  EXPECT_EQ(CheckCatalogue(text, "mine.toml"), std::vector<std::string>());
}

// The rules beyond the format, one fault each.
TEST(CheckCatalogueTest, NamesEachBrokenRuleAtItsLine) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> faults;
  } cases[] = {
      {"a sentence for a source", Entry("A", "[1]", "", "medium", "[\"other server configurations\"]"),
       {"c.toml:6: source \"other server configurations\" cannot be located: begin it with "
        "owner/repo path @commit, an http(s):// address, or a publication and its date, "
        "\"Name (YYYY-MM-DD)\""}},
      {"a repository without its commit",
       Entry("A", "[1]", "", "medium", "[\"joselabs/L2JMobius C6_Interlude/dist/game/config/Server.ini\"]"),
       {"c.toml:6: source \"joselabs/L2JMobius C6_Interlude/dist/game/config/Server.ini\" cannot "
        "be located: begin it with owner/repo path @commit, an http(s):// address, or a "
        "publication and its date, \"Name (YYYY-MM-DD)\""}},
      {"two repositories in one sentence",
       Entry("A", "[1]", "", "medium",
             "[\"Qvinticom/L2J_MOBIUS-2022 and joselabs/L2JMobius Server.ini\"]"),
       {"c.toml:6: source \"Qvinticom/L2J_MOBIUS-2022 and joselabs/L2JMobius Server.ini\" "
        "cannot be located: begin it with owner/repo path @commit, an http(s):// address, or a "
        "publication and its date, \"Name (YYYY-MM-DD)\""}},
      {"a publication named in lower case",
       Entry("A", "[1]", "", "medium", "[\"a forum post (2010)\"]"),
       {"c.toml:6: source \"a forum post (2010)\" cannot be located: begin it with owner/repo "
        "path @commit, an http(s):// address, or a publication and its date, \"Name "
        "(YYYY-MM-DD)\""}},
      {"a publication with month 13", Entry("A", "[1]", "", "medium", "[\"Inven (2010-13)\"]"),
       {"c.toml:6: source \"Inven (2010-13)\" cannot be located: begin it with owner/repo path "
        "@commit, an http(s):// address, or a publication and its date, \"Name (YYYY-MM-DD)\""}},
      {"a long source, quoted in part",
       Entry("A", "[1]", "", "medium", "[\"" + std::string(59, 'x') + "yz\"]"),
       {"c.toml:6: source \"" + std::string(59, 'x') + "y...\" cannot be located: begin it "
        "with owner/repo path @commit, an http(s):// address, or a publication and its date, "
        "\"Name (YYYY-MM-DD)\""}},
      {"a sign's source that cannot be located", Entry("A", "[1]") + SignOf("A", "2010-01", "my memory"),
       {"c.toml:13: the sign's source \"my memory\" cannot be located: begin it with owner/repo "
        "path @commit, an http(s):// address, or a publication and its date, \"Name "
        "(YYYY-MM-DD)\""}},
      {"high on one source", Entry("A", "[1]", "", "high"),
       {"c.toml:5: confidence is high, but the sources name fewer than two different "
        "repositories or sites: name a second source, or write medium"}},
      {"high on two pages of one site",
       Entry("A", "[1]", "", "high", "[\"https://example.org/a\", \"http://www.Example.org/b\"]"),
       {"c.toml:5: confidence is high, but the sources name fewer than two different "
        "repositories or sites: name a second source, or write medium"}},
      {"high on two files of one repository",
       Entry("A", "[1]", "", "high",
             "[\"o/r a.ini @1234567\", \"O/R b.ini @89abcdef\"]"),
       {"c.toml:5: confidence is high, but the sources name fewer than two different "
        "repositories or sites: name a second source, or write medium"}},
      {"high on a source that cannot be located and one that can",
       Entry("A", "[1]", "", "high", "[\"https://example.org/a\", \"a config\"]"),
       {"c.toml:5: confidence is high, but the sources name fewer than two different "
        "repositories or sites: name a second source, or write medium",
        "c.toml:6: source \"a config\" cannot be located: begin it with owner/repo path "
        "@commit, an http(s):// address, or a publication and its date, \"Name (YYYY-MM-DD)\""}},
      {"one number, no regions, no windows", Entry("A", "[1, 2]") + Entry("B", "[2, 3]"),
       {"c.toml:7: 'Main' / 'B' shares protocol 2 with 'A' on line 1 in the same regions and "
        "overlapping windows: if they are two readings of the number, name each other in "
        "disputes; if not, correct one"}},
      {"an entry without regions meets every region",
       Entry("A", "[2]") + Entry("B", "[2]", "regions = [\"KR\"]\n"),
       {"c.toml:7: 'Main' / 'B' shares protocol 2 with 'A' on line 1 in the same regions and "
        "overlapping windows: if they are two readings of the number, name each other in "
        "disputes; if not, correct one"}},
      {"two entries of one release", Entry("A", "[2]") + Entry("A", "[2]", "regions = [\"RU\"]\n"),
       {"c.toml:7: 'Main' / 'A' shares protocol 2 with 'A' on line 1 in the same regions and "
        "overlapping windows: if they are two readings of the number, name each other in "
        "disputes; if not, correct one"}},
      {"a dispute named on one side only",
       Entry("A", "[2]") + Entry("B", "[2]", "disputes = [\"A\"]\n"),
       {"c.toml:7: 'Main' / 'B' shares protocol 2 with 'A' on line 1 in the same regions and "
        "overlapping windows: if they are two readings of the number, name each other in "
        "disputes; if not, correct one"}},
      {"a window reaching into a later one of the same number",
       Entry("A", "[2]") + Entry("B", "[3]") + Entry("C", "[2]") + SignOf("A", "2010-01-01") +
           SignOf("C", "2015-01-01"),
       {"c.toml:13: 'Main' / 'C' shares protocol 2 with 'A' on line 1 in the same regions and "
        "overlapping windows: if they are two readings of the number, name each other in "
        "disputes; if not, correct one"}},
      {"a dispute naming no entry", Entry("A", "[2]", "disputes = [\"Hellbound\"]\n"),
       {"c.toml:7: disputes names 'Hellbound', which is no other entry of line 'Main' in this "
        "file"}},
      {"a dispute naming the entry itself", Entry("A", "[2]", "disputes = [\"A\"]\n"),
       {"c.toml:7: disputes names 'A', which is no other entry of line 'Main' in this file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckCatalogue(c.text, "c.toml"), c.faults);
  }
}

// What keeps two entries that share a number apart.
TEST(CheckCatalogueTest, LetsEntriesShareANumberWhenSomethingTellsThemApart) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"different regions", Entry("A", "[2]", "regions = [\"NA\"]\n") +
                                Entry("B", "[2]", "regions = [\"KR\", \"RU\"]\n")},
      {"windows apart: A closes 24 months after B's Korean sign, C opens 12 months before its "
       "own",
       Entry("A", "[2]") + Entry("B", "[3]") + Entry("C", "[2]") + Entry("D", "[4]") +
           SignOf("A", "2005-01-01") + SignOf("B", "2006-01-01") + SignOf("C", "2010-01-01") +
           SignOf("D", "2011-01-01")},
      {"two readings that name each other",
       Entry("A", "[2]", "disputes = [\"B\"]\n") + Entry("B", "[2]", "disputes = [\"A\"]\n")},
      {"different lines",
       Entry("A", "[2]") + Replace(Entry("B", "[2]"), "\"Main\"", "\"Classic\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckCatalogue(c.text, "c.toml"), std::vector<std::string>());
  }
}

// Every fault of the file at once, in the file's order, so that one run of the check is
// enough to mend it.
TEST(CheckCatalogueTest, ListsEveryFaultInTheFilesOrder) {
  const std::string text =
      "[[release]]\n"                      // 1
      "line = \"\"\n"                      // 2  the draft's blanks
      "name = \"\"\n"                      // 3
      "protocols = [447]\n"                // 4
      "confidence = \"high\"\n"            // 5
      "sources = []\n"                     // 6
      "[[release]]\n"                      // 7
      "line = \"Main\"\n"                  // 8
      "name = \"Shine Maker\"\n"           // 9
      "protocols = [447, 447]\n"           // 10
      "confidence = \"high\"\n"            // 11
      "sources = [\"https://a.org\"]\n"    // 12
      "[[release]]\n"                      // 13
      "line = \"Main\"\n"                  // 14
      "name = \"Path of a Rogue\"\n"       // 15
      "protocols = [464]\n"                // 16
      "confidence = \"high\"\n"            // 17
      "sources = [\"somewhere\"]\n"        // 18
      "[[sign]]\n"                         // 19
      "line = \"Main\"\n"                  // 20
      "release = \"Orc Village\"\n"        // 21
      "event = \"launch\"\n"               // 22
      "date = \"2024-13\"\n"               // 23
      "source = \"https://b.org\"\n";      // 24
  const std::vector<std::string> expected = {
      "d.toml:2: line is empty: write the release's line (Main, Classic, Essence or a name of "
      "your own)",
      "d.toml:3: name is empty: write the release's name as players know it",
      "d.toml:6: sources is empty: name where the facts come from (owner/repo path @commit, an "
      "http(s):// address, or a publication and its date)",
      "d.toml:10: protocols lists 447 twice",
      "d.toml:17: confidence is high, but the sources name fewer than two different "
      "repositories or sites: name a second source, or write medium",
      "d.toml:18: source \"somewhere\" cannot be located: begin it with owner/repo path "
      "@commit, an http(s):// address, or a publication and its date, \"Name (YYYY-MM-DD)\"",
      "d.toml:23: date must be a day YYYY-MM-DD or a month YYYY-MM",
  };
  EXPECT_EQ(CheckCatalogue(text, "d.toml"), expected);
  std::vector<Release> out;
  std::string error;
  EXPECT_FALSE(ParseCatalogue(text, "d.toml", &out, &error));
  EXPECT_EQ(error, expected[0]);
}

// An entry with a fault still names its release: its sign is not called a sign for nothing.
TEST(CheckCatalogueTest, ASignOfAnEntryWithAFaultIsNoFaultOfItsOwn) {
  EXPECT_EQ(CheckCatalogue(Replace(kSignedEntry, "\"high\"", "\"hihg\""), "f.toml"),
            std::vector<std::string>{"f.toml:5: confidence must be high, medium or low"});
}

TEST(CheckCatalogueTest, AnUnreadableFileIsOneFault) {
  const std::vector<std::string> faults = CheckCatalogue("[[release]\nline = 1\n", "e.toml");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].rfind("e.toml:1: ", 0), 0u) << faults[0];
}

// The site a source names, which tells sources from different sites apart, is read from the
// same start as the page's link; characters the page would not link still leave the site.
TEST(SourceHostTest, NamesTheSiteAnAddressAtTheStartPointsTo) {
  const struct {
    const char* source;
    const char* host;
  } cases[] = {
      {"https://www.atlgn.com/2019/08/06/update/: Classic live", "atlgn.com"},
      {"http://www.Example.org:8080/b", "example.org"},
      {"https://a.example/\xE2\x80\xAEgnp.exe", "a.example"},
      {"https://a.example/<a>", "a.example"},
      {"https://news1.kr?id=1", "news1.kr"},
      {"https://www./", "www."},
      {"https://", ""},
      {"HTTPS://example.com/", ""},
      {"see https://example.com/", ""},
      {"ax-grymyr/l2dn-server L2Dn/Documentation/Clients.md @4e7ceeb", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(SourceHost(c.source), c.host);
  }
}

}  // namespace
}  // namespace l2bi
