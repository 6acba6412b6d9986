#include "client/client_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/calendar.h"
#include "support/problem_texts.h"
#include "support/sample_facts.h"

namespace l2bi {
namespace {

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

Release Entry(const char* line, const char* name, std::uint32_t protocol, Confidence confidence,
              const char* from = nullptr, const char* to = nullptr) {
  Release r;
  r.line = line;
  r.name = name;
  r.protocols = {protocol};
  r.confidence = confidence;
  r.sources = {"https://example.org/releases: a test source"};
  if (from != nullptr) r.builtFrom = ParseIsoDay(from);
  if (to != nullptr) r.builtTo = *ParseIsoDay(to) + kLastSecondOfDay;
  return r;
}

std::vector<Release> Catalogue() {
  std::vector<Release> catalogue = {
      Entry("Main", "Old", 152, Confidence::kHigh, "2008-10-25", "2011-08-24"),
      Entry("Main", "New", 152, Confidence::kHigh, "2016-03-29", "2020-08-14"),
      Entry("Classic", "Unwindowed", 166, Confidence::kMedium),
      Entry("Main", "Interlude", 746, Confidence::kHigh, "2006-04-11", "2008-12-12"),
      Entry("Mine", "Exact", 746, Confidence::kLow),
  };
  catalogue.back().sha256 = {kDigest};
  catalogue.back().regions = {"EU"};
  return catalogue;
}

std::uint32_t Noon(const char* day) { return *ParseIsoDay(day) + 12 * 3600; }

ClientFacts Facts(std::optional<std::uint32_t> version, std::optional<std::uint32_t> built) {
  return SampleFacts(version, built);
}

std::vector<std::string> Lines(const std::vector<AnsweredRelease>& releases, bool titles) {
  std::vector<std::string> lines;
  for (const AnsweredRelease& r : releases) lines.push_back((titles ? r.title : r.name) + " | " + r.reason);
  return lines;
}

const FactLine* Fact(const ClientAnswer& answer, const std::string& key) {
  for (const FactLine& fact : answer.facts) {
    if (fact.key == key) return &fact;
  }
  return nullptr;
}

// Facts, catalogue and place in; the identity, its words and what to do next out.
TEST(AnswerClientTest, NamesTheReleaseWithItsReasonsAndWhatWasRuledOut) {
  const std::vector<Release> catalogue = Catalogue();
  ClientFacts digestFacts = Facts(746, Noon("2007-06-01"));
  digestFacts.engine.library.sha256 = kDigest;
  const struct {
    const char* what;
    ClientFacts facts;
    bool settled;
    const char* heading;
    const char* sentence;
    std::vector<std::string> candidates;
    std::vector<std::string> ruledOut;
    std::size_t nextSteps;
  } cases[] = {
      {"one release by protocol and date; the other of the number ruled out by its window",
       Facts(152, Noon("2010-03-01")), true, "Main \xC2\xB7 Old \xC2\xB7 high confidence",
       "protocol 152 and the build date fit this release",
       {"Main \xC2\xB7 Old \xC2\xB7 high confidence | protocol 152 and built 2010-03-01, inside 2008-10-25 "
        "\xE2\x80\xA6 2011-08-24"},
       {"Main \xC2\xB7 New | built 2010-03-01, outside 2016-03-29 \xE2\x80\xA6 2020-08-14"}, 0},
      {"a date near a window still fits it, and says so", Facts(152, Noon("2011-09-10")), true,
       "Main \xC2\xB7 Old \xC2\xB7 high confidence", "protocol 152 and the build date fit this release",
       {"Main \xC2\xB7 Old \xC2\xB7 high confidence | protocol 152 and built 2011-09-10, within 30 days of "
        "2008-10-25 \xE2\x80\xA6 2011-08-24"},
       {"Main \xC2\xB7 New | built 2011-09-10, outside 2016-03-29 \xE2\x80\xA6 2020-08-14"}, 0},
      {"a date that fits no window: both shown, none ruled out, and what to do next",
       Facts(152, Noon("2014-01-01")), false, "The build date fits none of the releases",
       "protocol 152 belongs to 2 releases, but the build date fits none of them",
       {"Main \xC2\xB7 Old \xC2\xB7 high confidence | protocol 152, but built 2014-01-01, outside 2008-10-25 "
        "\xE2\x80\xA6 2011-08-24",
        "Main \xC2\xB7 New \xC2\xB7 high confidence | protocol 152, but built 2014-01-01, outside 2016-03-29 "
        "\xE2\x80\xA6 2020-08-14"},
       {}, 2},
      {"a release without a window matches by its number alone", Facts(166, Noon("2014-01-01")),
       true, "Classic \xC2\xB7 Unwindowed \xC2\xB7 medium confidence", "protocol 166 fits this release",
       {"Classic \xC2\xB7 Unwindowed \xC2\xB7 medium confidence | protocol 166 only: this release has no "
        "dated window"},
       {}, 0},
      {"no build date: the number alone", Facts(166, std::nullopt), true,
       "Classic \xC2\xB7 Unwindowed \xC2\xB7 medium confidence", "protocol 166 fits this release",
       {"Classic \xC2\xB7 Unwindowed \xC2\xB7 medium confidence | protocol 166 only: the engine's build "
        "date is not known"},
       {}, 0},
      {"an unknown number", Facts(2387, Noon("2021-01-01")), false, "Not in the catalogue",
       "protocol 2387 is not in the catalogue", {}, {}, 1},
      {"no number", Facts(std::nullopt, Noon("2021-01-01")), false, "Not known",
       "the files give no protocol version to look up", {}, {}, 1},
      {"the engine's digest settles it; the others of its number are ruled out by it",
       digestFacts, true, "Mine \xC2\xB7 Exact (EU) \xC2\xB7 low confidence",
       "the engine's SHA-256 is listed for this release",
       {"Mine \xC2\xB7 Exact (EU) \xC2\xB7 low confidence | the engine's SHA-256"},
       {"Main \xC2\xB7 Interlude | the engine's SHA-256 is listed for another release"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ClientAnswer answer = AnswerClient(c.facts, catalogue, ClientPlace{"/c", "Engine.dll", "/c", {}},
                                             AnswerSetting{});
    EXPECT_EQ(answer.settled, c.settled);
    EXPECT_EQ(answer.heading, c.heading);
    EXPECT_EQ(answer.sentence, c.sentence);
    EXPECT_EQ(Lines(answer.candidates, true), c.candidates);
    EXPECT_EQ(Lines(answer.ruledOut, false), c.ruledOut);
    EXPECT_EQ(answer.nextSteps.size(), c.nextSteps);
    EXPECT_TRUE(answer.problems.empty());
    EXPECT_EQ(answer.complete, c.facts.engine.protocolVersion.has_value());
  }
}

TEST(AnswerClientTest, TheNextStepsNameWhatTheFrontOffers) {
  const std::vector<Release> catalogue = Catalogue();
  const ClientFacts ambiguous = Facts(152, Noon("2014-01-01"));
  const ClientPlace place{"/c", "Engine.dll", "/c", {}};

  AnswerSetting scanner;
  scanner.userCatalogueFile = "/home/me/.config/l2buildinfo/releases.toml";
  const ClientAnswer fromScanner = AnswerClient(ambiguous, catalogue, place, scanner);
  ASSERT_EQ(fromScanner.nextSteps.size(), 2u);
  EXPECT_NE(fromScanner.nextSteps[0].find("--hash"), std::string::npos);
  EXPECT_NE(fromScanner.nextSteps[1].find("--draft-entry"), std::string::npos);
  EXPECT_NE(fromScanner.nextSteps[1].find("/home/me/.config/l2buildinfo/releases.toml"),
            std::string::npos);
  EXPECT_NE(fromScanner.nextSteps[1].find("--catalogue FILE"), std::string::npos);

  // Digests already taken: --hash would add nothing.
  AnswerSetting hashed = scanner;
  hashed.hashesAsked = true;
  const ClientAnswer withHashes = AnswerClient(ambiguous, catalogue, place, hashed);
  ASSERT_EQ(withHashes.nextSteps.size(), 1u);
  EXPECT_NE(withHashes.nextSteps[0].find("--draft-entry"), std::string::npos);

  AnswerSetting page;
  page.front = AnswerFront::kPage;
  const ClientAnswer onPage = AnswerClient(ambiguous, catalogue, place, page);
  ASSERT_EQ(onPage.nextSteps.size(), 1u);
  EXPECT_NE(onPage.nextSteps[0].find("Copy catalogue entry"), std::string::npos);
  EXPECT_EQ(onPage.nextSteps[0].find("--"), std::string::npos);
}

TEST(AnswerClientTest, ProblemsComeInTheirFinalOrderAndStandWhereTheFactsWouldBe) {
  const std::vector<Release> catalogue = Catalogue();
  ClientFacts facts;  // an engine that could not be read, and no core beside it
  facts.AddProblem(ProblemPlace::kEngine, "Engine.dll: no MZ signature: not a Windows library");
  const ClientPlace place{"/srv/L2EU-P447-D20240327-x/system", "engine.dll",
                          "/srv/L2EU-P447-D20240327-x/system",
                          {"the folder cannot be listed (Permission denied), so a Core.dll named "
                           "in another case would not be seen"}};
  const ClientAnswer answer = AnswerClient(facts, catalogue, place, AnswerSetting{});
  EXPECT_EQ(ProblemTexts(answer.problems),
            (std::vector<std::string>{
                "Engine.dll: no MZ signature: not a Windows library",
                "no Core.dll beside engine.dll",
                "the folder cannot be listed (Permission denied), so a Core.dll named in another "
                "case would not be seen"}));
  EXPECT_FALSE(answer.complete);
  const FactLine* protocol = Fact(answer, "protocol");
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(protocol->state, FactState::kMissing);
  EXPECT_EQ(protocol->cause, "Engine.dll: no MZ signature: not a Windows library");
  EXPECT_EQ(Fact(answer, "built")->cause, "Engine.dll: no MZ signature: not a Windows library");
  EXPECT_EQ(Fact(answer, "buildPath")->cause, "no Core.dll beside engine.dll");
  // The folder's claim cannot be compared without a number: it is shown, not a problem.
  EXPECT_EQ(Fact(answer, "folderName")->text,
            "L2EU-P447-D20240327: the files give no protocol version to compare");

  // On the page, the same absence is about the files given.
  AnswerSetting page;
  page.front = AnswerFront::kPage;
  const ClientAnswer onPage = AnswerClient(facts, catalogue, place, page);
  EXPECT_EQ(onPage.problems[1].text, "no Core.dll among the files given beside engine.dll");
}

TEST(AnswerClientTest, AFolderNameTheFilesContradictIsAProblemAfterTheScansOwn) {
  const std::vector<Release> catalogue = Catalogue();
  ClientFacts facts = Facts(152, Noon("2010-03-01"));
  facts.AddProblem(ProblemPlace::kCore, "Core.dll: 64-bit image");
  const ClientAnswer answer =
      AnswerClient(facts, catalogue, ClientPlace{"x", "Engine.dll", "/a/L2EU-P447-D20100301/x", {}},
                   AnswerSetting{});
  EXPECT_EQ(ProblemTexts(answer.problems),
            (std::vector<std::string>{"Core.dll: 64-bit image",
                                      "the folder name says protocol 447, the files say 152"}));
  EXPECT_EQ(Fact(answer, "folderName")->text,
            "L2EU-P447-D20100301: the files disagree (see the problems)");
  // The facts given stay as they were.
  EXPECT_EQ(facts.problems.size(), 1u);
}

TEST(AnswerClientTest, FactsAreShownAsPeopleReadThem) {
  ClientFacts facts = Facts(152, 1400000000);
  facts.engine.protocolText = std::string("Prot\x1B\x85\xE9 152", 11);
  facts.engine.library.pdbPath = "D:\\x\\Engine.pdb";
  facts.engine.library.debugTimestamp = 1400000000;
  facts.engine.library.fileVersion = "1.0";
  facts.fileCiphers = {{413, 212}, {121, 1}};
  const ClientAnswer answer =
      AnswerClient(facts, Catalogue(), ClientPlace{"/c", "Engine.dll", "/c", {}}, AnswerSetting{});
  std::vector<std::string> shown;
  for (const FactLine& fact : answer.facts) shown.push_back(std::string(fact.label) + ": " + fact.text);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "protocol: 152",
                       // Control characters escaped, other bytes as Latin-1 characters.
                       "protocol text: \"Prot\\x1B\\x85\xC3\xA9 152\"",
                       "built: 2014-05-13T16:53:20Z  (time stamp 1400000000)",
                       "build path: D:\\work\\UnTemplate.h",
                       "file cipher: 121 \xC3\x97" "1, 413 \xC3\x97" "212",
                       "engine pdb: D:\\x\\Engine.pdb  (2014-05-13T16:53:20Z)",
                       "engine version: FileVersion 1.0",
                   }));
}

TEST(AnswerClientTest, WindowsAreWrittenWithTheirOpenEnds) {
  EXPECT_EQ(WindowText(Entry("Main", "x", 1, Confidence::kLow, "2019-08-14", nullptr)),
            "2019-08-14 \xE2\x80\xA6 (open)");
  EXPECT_EQ(WindowText(Entry("Main", "x", 1, Confidence::kLow, nullptr, "2011-08-24")),
            "(open) \xE2\x80\xA6 2011-08-24");
  EXPECT_EQ(WindowText(Entry("Main", "x", 1, Confidence::kLow)), "");
}

}  // namespace
}  // namespace l2bi
