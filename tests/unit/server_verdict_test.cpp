// The answer's parts that look past the client's own release: a server's verdict on it, the
// releases a link date fits when it fits none of its number's, and a protocol number asked
// about without any client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_answer.h"
#include "client/protocol_query.h"
#include "report/calendar.h"
#include "support/problem_texts.h"
#include "support/sample_facts.h"

namespace l2bi {
namespace {

constexpr char kDot[] = " \xC2\xB7 ";

Release Entry(const char* line, const char* name, std::vector<std::uint32_t> protocols,
              std::vector<std::string> regions, const char* from, const char* to) {
  Release r;
  r.line = line;
  r.name = name;
  r.protocols = std::move(protocols);
  r.regions = std::move(regions);
  r.confidence = Confidence::kHigh;
  r.sources = {"a test source"};
  if (from != nullptr) r.builtFrom = ParseIsoDay(from);
  if (to != nullptr) r.builtTo = *ParseIsoDay(to) + kLastSecondOfDay;
  return r;
}

// Windows around 2008-03-10, the link date of an old engine whose text says 152.
std::vector<Release> Catalogue() {
  return {
      Entry("Main", "Epilogue", {148, 152}, {"NA"}, "2008-10-25", "2011-08-24"),
      Entry("Main", "Hellbound", {851}, {"KR"}, "2007-12-01", "2008-12-31"),
      Entry("Main", "High Five", {267, 268, 271, 273}, {}, "2010-01-01", "2013-06-30"),
      // 2008-03-10 lies ten days before this window: near it, but not inside.
      Entry("Main", "Near", {900}, {}, "2008-03-20", "2008-05-01"),
      Entry("Mine", "Wide", {901, 902}, {}, "2000-01-01", "2009-01-01"),
      // Open at one end: it holds every date from 2000, which names nothing.
      Entry("Mine", "Open", {904}, {}, "2000-01-01", nullptr),
      Entry("Mine", "Unwindowed", {903}, {}, nullptr, nullptr),
      Entry("Classic", "Shared", {152}, {"EU"}, "2016-01-01", "2017-01-01"),
  };
}

std::uint32_t Noon(const char* day) { return *ParseIsoDay(day) + 12 * 3600; }

// An engine whose text says `version` the way Engine.dll writes its revision.
ClientFacts Facts(std::optional<std::uint32_t> version, std::optional<std::uint32_t> built) {
  return SampleFacts(version, built,
                     version ? "$Revision: " + std::to_string(*version) + " $" : "none");
}

ClientAnswer Answer(const ClientFacts& facts, const std::vector<Release>& catalogue,
                    const AnswerSetting& setting = {}) {
  return AnswerClient(facts, catalogue, ClientPlace{"/c", "Engine.dll", "/c", {}}, setting);
}

std::vector<std::string> Names(const std::vector<const Release*>& releases) {
  std::vector<std::string> names;
  for (const Release* release : releases) names.push_back(release->name);
  return names;
}

TEST(DateFitsTest, AnEditedTextIsHintedWithTheReleasesItsDateFits) {
  const std::vector<Release> catalogue = Catalogue();
  const ClientAnswer answer = Answer(Facts(152, Noon("2008-03-10")), catalogue);
  // The verdict stays what the number and date make it.
  EXPECT_EQ(answer.verdict, MatchVerdict::kDateFitsNone);
  EXPECT_EQ(answer.candidates.size(), 2u);
  // Inside a window closed at both ends only: not the one the date is near, nor one without
  // a window or open at one end, nor another release of 152.
  EXPECT_EQ(Names(answer.dateFits), (std::vector<std::string>{"Hellbound", "Wide"}));
  EXPECT_EQ(answer.hints,
            std::vector<std::string>{"built 2008-03-10, inside the windows of Main" +
                                     std::string(kDot) + "Hellbound (KR, protocol 851) and Mine" +
                                     kDot + "Wide (protocols 901, 902): the protocol text may "
                                            "have been edited"});
  // A hint, not a problem.
  EXPECT_TRUE(answer.complete);
}

TEST(DateFitsTest, NoHintWhereTheDateSettlesNothingOrFitsNothingElse) {
  const std::vector<Release> catalogue = Catalogue();
  struct Row {
    const char* name;
    ClientFacts facts;
  };
  const std::vector<Row> rows{
      {"the date fits its own release", Facts(152, Noon("2009-06-01"))},
      {"a number the catalogue does not hold", Facts(7, Noon("2008-03-10"))},
      {"no date", Facts(152, std::nullopt)},
      {"no number", Facts(std::nullopt, Noon("2008-03-10"))},
      // Outside 152's windows, and inside no other closed window: only the open one holds it.
      {"a date only an open window holds", Facts(152, Noon("2015-01-01"))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ClientAnswer answer = Answer(row.facts, catalogue);
    EXPECT_TRUE(answer.dateFits.empty()) << answer.dateFits.front()->name;
    EXPECT_TRUE(answer.hints.empty());
  }
  // One release named alone.
  const std::vector<Release> one{Catalogue()[0], Catalogue()[1]};
  EXPECT_EQ(Answer(Facts(152, Noon("2008-03-10")), one).hints,
            std::vector<std::string>{"built 2008-03-10, inside the window of Main" +
                                     std::string(kDot) + "Hellbound (KR, protocol 851): the "
                                                         "protocol text may have been edited"});
}

TEST(DateFitsTest, AHintNamesSixReleasesAndCountsTheRest) {
  std::vector<Release> catalogue{Catalogue()[0]};
  for (std::uint32_t i = 0; i < 8; ++i) {
    catalogue.push_back(Entry("Main", "R", {1000 + i}, {}, "2008-01-01", "2008-12-31"));
  }
  const ClientAnswer answer = Answer(Facts(152, Noon("2008-03-10")), catalogue);
  EXPECT_EQ(answer.dateFits.size(), 8u);
  ASSERT_EQ(answer.hints.size(), 1u);
  EXPECT_NE(answer.hints[0].find("R (protocol 1004), Main" + std::string(kDot) +
                                 "R (protocol 1005) and 2 more releases: the protocol text"),
            std::string::npos)
      << answer.hints[0];
}

ServerConfiguration List(const char* file, std::uint32_t line, std::vector<std::uint32_t> listed,
                         const char* setting) {
  ServerConfiguration server{file, {}};
  server.protocols.listed = std::move(listed);
  server.protocols.line = line;
  server.protocols.setting = setting;
  return server;
}

TEST(ServerVerdictTest, EachServerAcceptsOrRefusesAndARefusalIsAProblem) {
  const std::vector<Release> catalogue = Catalogue();
  ServerConfiguration range{"config/GameServer.properties", {}};
  range.protocols.from = 740;
  range.protocols.to = 746;
  range.protocols.line = 2;
  range.protocols.setting = "MinProtocolRevision = 740, MaxProtocolRevision = 746";
  const std::vector<ServerConfiguration> servers{
      List("Server.ini", 68, {148, 152}, "AllowedProtocolRevisions = 148;152"),
      List("hf/Server.ini", 3, {267, 268, 271, 273}, "AllowedProtocolRevisions = 267;268;271;273"),
      range,
      List("odd.ini", 1, {999}, "AllowedProtocolRevisions = 999"),
      List("shared.ini", 1, {152, 851}, "AllowedProtocolRevisions = 152;851"),
  };
  AnswerSetting setting;
  setting.servers = servers;
  const ClientAnswer answer = Answer(Facts(152, Noon("2009-06-01")), catalogue, setting);
  const std::vector<std::pair<std::optional<bool>, std::string>> expected{
      {true, "accepts protocol 152 (Server.ini:68 AllowedProtocolRevisions = 148;152)"},
      {false, "refuses protocol 152: it accepts 267, 268, 271, 273, the numbers of Main" +
                  std::string(kDot) + "High Five (protocols 267, 268, 271, 273) (hf/Server.ini:3)"},
      {false, "refuses protocol 152: it accepts 740 to 746, numbers the catalogue holds for no "
              "release (config/GameServer.properties:2)"},
      {false, "refuses protocol 152: it accepts 999, numbers the catalogue holds for no release "
              "(odd.ini:1)"},
      {true, "accepts protocol 152 (shared.ini:1 AllowedProtocolRevisions = 152;851)"},
  };
  ASSERT_EQ(answer.servers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(servers[i].file);
    EXPECT_EQ(answer.servers[i].accepts, expected[i].first);
    EXPECT_EQ(answer.servers[i].text, expected[i].second);
  }
  // The releases of the numbers a server accepts: only the numbers it accepts are named.
  EXPECT_EQ(Names(answer.servers[4].releases),
            (std::vector<std::string>{"Epilogue", "Hellbound", "Shared"}));
  // Each refusal is the client's problem, in the servers' order.
  const std::vector<std::string> problems = ProblemTexts(answer.problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "the server's configuration hf/Server.ini refuses protocol 152",
                          "the server's configuration config/GameServer.properties refuses protocol 152",
                          "the server's configuration odd.ini refuses protocol 152"}));
  EXPECT_FALSE(answer.complete);
  // The release itself is what it was without the servers.
  EXPECT_EQ(answer.heading, Answer(Facts(152, Noon("2009-06-01")), catalogue).heading);

  // Accepted by every server: complete.
  setting.servers = {servers[0], servers[4]};
  EXPECT_TRUE(Answer(Facts(152, Noon("2009-06-01")), catalogue, setting).complete);
}

// A control character the servers pass over as an empty piece is shown escaped, never sent
// to the terminal or the page as it is.
TEST(ServerVerdictTest, AControlInTheSettingIsShownEscaped) {
  ServerProtocols protocols;
  std::string fault;
  ASSERT_TRUE(ReadServerProtocols("AllowedProtocolRevisions = 152;\x1b;\n", &protocols,
                                  &fault))
      << fault;
  EXPECT_EQ(protocols.listed, std::vector<std::uint32_t>{152});
  AnswerSetting setting;
  setting.servers = {ServerConfiguration{"ctl.ini", protocols}};
  const ClientAnswer answer = Answer(Facts(152, Noon("2009-06-01")), Catalogue(), setting);
  ASSERT_EQ(answer.servers.size(), 1u);
  EXPECT_EQ(answer.servers[0].text.find('\x1b'), std::string::npos) << answer.servers[0].text;
  EXPECT_NE(answer.servers[0].text.find("152;\\x1B;"), std::string::npos) << answer.servers[0].text;
}

TEST(ServerVerdictTest, AClientWithoutANumberIsNotJudged) {
  AnswerSetting setting;
  setting.servers = {List("Server.ini", 68, {148, 152}, "AllowedProtocolRevisions = 148;152")};
  const ClientAnswer answer = Answer(Facts(std::nullopt, Noon("2009-06-01")), Catalogue(), setting);
  ASSERT_EQ(answer.servers.size(), 1u);
  EXPECT_FALSE(answer.servers[0].accepts.has_value());
  EXPECT_EQ(answer.servers[0].text,
            "cannot tell: the files give no protocol number (Server.ini:68 "
            "AllowedProtocolRevisions = 148;152)");
  EXPECT_TRUE(answer.problems.empty()) << answer.problems.front().text;
}

TEST(ServerVerdictTest, AWideRangeNamesSomeReleasesAndCountsTheRest) {
  std::vector<Release> catalogue;
  for (std::uint32_t i = 0; i < 9; ++i) {
    catalogue.push_back(Entry("Main", "R", {1000 + i}, {}, nullptr, nullptr));
  }
  ServerConfiguration range{"wide.ini", {}};
  range.protocols.from = 1000;
  range.protocols.to = 2000;
  range.protocols.line = 1;
  AnswerSetting setting;
  setting.servers = {range};
  const ClientAnswer answer = Answer(Facts(5, Noon("2009-06-01")), catalogue, setting);
  ASSERT_EQ(answer.servers.size(), 1u);
  EXPECT_EQ(answer.servers[0].releases.size(), 9u);
  const std::string& text = answer.servers[0].text;
  EXPECT_NE(text.find("R (protocol 1005) and 3 more releases (wide.ini:1)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("1006"), std::string::npos) << text;
}

TEST(ServerVerdictTest, ALongListNamesTwelveNumbersAndCountsTheRest) {
  std::vector<std::uint32_t> listed;
  for (std::uint32_t n = 1; n <= 20; ++n) listed.push_back(n);
  AnswerSetting setting;
  setting.servers = {List("long.ini", 4, listed, "AllowedProtocolRevisions = 1;2;…")};
  const ClientAnswer answer = Answer(Facts(152, Noon("2009-06-01")), Catalogue(), setting);
  ASSERT_EQ(answer.servers.size(), 1u);
  EXPECT_EQ(answer.servers[0].text,
            "refuses protocol 152: it accepts 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 and 8 more, "
            "numbers the catalogue holds for no release (long.ini:4)");
  EXPECT_EQ(answer.servers[0].listed.size(), 20u);
}

TEST(ProtocolQueryTest, AKnownASharedAndAnUnknownNumber) {
  const std::vector<Release> catalogue = Catalogue();
  AnswerSetting scanner;
  scanner.userCatalogueFile = "/home/me/.config/l2buildinfo/releases.toml";
  const ProtocolQuery known = QueryProtocol(851, catalogue, scanner);
  EXPECT_EQ(Names(known.releases), std::vector<std::string>{"Hellbound"});
  EXPECT_EQ(known.sentence, "protocol 851: 1 release");
  EXPECT_TRUE(known.nextSteps.empty());

  const ProtocolQuery shared = QueryProtocol(152, catalogue, scanner);
  EXPECT_EQ(Names(shared.releases), (std::vector<std::string>{"Epilogue", "Shared"}));
  EXPECT_EQ(shared.sentence, "protocol 152: 2 releases");

  const ProtocolQuery unknown = QueryProtocol(999, catalogue, scanner);
  EXPECT_TRUE(unknown.releases.empty());
  EXPECT_EQ(unknown.sentence, "protocol 999 is not in the catalogue");
  ASSERT_EQ(unknown.nextSteps.size(), 1u);
  EXPECT_NE(unknown.nextSteps[0].find("--draft-entry"), std::string::npos);
  EXPECT_NE(unknown.nextSteps[0].find("/home/me/.config/l2buildinfo/releases.toml (read at every run)"),
            std::string::npos);
  AnswerSetting page;
  page.front = AnswerFront::kPage;
  const ProtocolQuery onPage = QueryProtocol(999, catalogue, page);
  ASSERT_EQ(onPage.nextSteps.size(), 1u);
  EXPECT_NE(onPage.nextSteps[0].find("\"Copy catalogue entry\""), std::string::npos);
  EXPECT_EQ(onPage.nextSteps[0].find("--"), std::string::npos);
}

TEST(ProtocolQueryTest, NumbersAsAPersonTypesThem) {
  struct Row {
    const char* text;
    std::vector<std::uint32_t> numbers;  // empty: refused
    const char* fault;
  };
  const std::vector<Row> rows{
      {"273", {273}, ""},
      {"152,273", {152, 273}, ""},
      {" 148, 152 ,746 ", {148, 152, 746}, ""},
      {"152 152,152", {152}, ""},
      {"0,2147483647", {0, 2147483647}, ""},
      {"", {}, "no protocol number given"},
      {" , ", {}, "no protocol number given"},
      {"152;273", {}, "\"152;273\" is not a protocol number from 0 to 2147483647"},
      {"2147483648", {}, "\"2147483648\" is not a protocol number from 0 to 2147483647"},
      {"99999999999", {}, "\"99999999999\" is not a protocol number from 0 to 2147483647"},
      {"-1", {}, "\"-1\" is not a protocol number from 0 to 2147483647"},
      {"152,x\x1b[2J", {}, "\"x\\x1B[2J\" is not a protocol number from 0 to 2147483647"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::uint32_t> numbers{0xCCCCCCCC};
    std::string fault;
    const bool read = ReadProtocolNumbers(row.text, &numbers, &fault);
    EXPECT_EQ(read, !row.numbers.empty());
    EXPECT_EQ(numbers, row.numbers.empty() ? std::vector<std::uint32_t>{0xCCCCCCCC} : row.numbers);
    EXPECT_EQ(fault, row.fault);
  }
}

}  // namespace
}  // namespace l2bi
