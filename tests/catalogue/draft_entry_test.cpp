#include "client/draft_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_file.h"
#include "client/client_answer.h"

namespace l2bi {
namespace {

const std::string kDigest = "c0ffee0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

// A client the built-in catalogue does not settle: a number it does not hold, with every
// fact a draft can carry.
ClientFacts UnknownClient() {
  ClientFacts facts;
  facts.engine.protocolText = "Protocol 2387";
  facts.engine.protocolVersion = 2387;
  facts.engine.buildTimestamp = 1614852000;  // 2021-03-04T10:00:00Z
  facts.engine.library.sha256 = kDigest;
  facts.engine.library.pdbPath = "D:\\build\\Engine.pdb\n# not a key";
  facts.core.emplace();
  facts.core->inspected = true;
  facts.core->buildPath = "D:\\build\\src\\UnTemplate.h";
  return facts;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DraftEntryTest, IsRefusedUntilFilledInAndThenNamesTheClient) {
  const std::vector<Release> builtIn = BuiltInReleases();
  const ClientFacts facts = UnknownClient();
  const ClientPlace place{"/srv/L2EU-P2387-D20210304-x/system", "Engine.dll",
                          "/srv/L2EU-P2387-D20210304-x/system", {}};
  const ClientAnswer before = AnswerClient(facts, builtIn, place, AnswerSetting{});
  ASSERT_EQ(before.verdict, MatchVerdict::kUnknownNumber);
  const std::string draft = DraftEntry(facts, before, place.folder);

  // Every fact the files gave is in it; the library's line break cannot end a comment early.
  EXPECT_NE(draft.find("protocols = [2387]"), std::string::npos);
  EXPECT_NE(draft.find("regions = [\"EU\"]"), std::string::npos);
  EXPECT_NE(draft.find("built = [\"2021-02-02\", \"2021-04-03\"]"), std::string::npos);
  EXPECT_NE(draft.find("sha256 = [\"" + kDigest + "\"]"), std::string::npos);
  EXPECT_NE(draft.find("D:\\build\\src\\UnTemplate.h"), std::string::npos);
  EXPECT_NE(draft.find("Engine.pdb\\x0A# not a key"), std::string::npos);

  // As printed, the catalogue's reader refuses it and says what to fill in.
  std::vector<Release> catalogue = builtIn;
  std::string error;
  EXPECT_FALSE(ParseCatalogue(draft, "mine.toml", &catalogue, &error));
  EXPECT_NE(error.find("mine.toml:"), std::string::npos) << error;
  EXPECT_NE(error.find("line"), std::string::npos) << error;
  EXPECT_EQ(catalogue.size(), builtIn.size());

  // Filled in, it is read and names this client by its engine's digest.
  std::string filled = Replace(draft, "line = \"\"", "line = \"Mine\"");
  filled = Replace(filled, "name = \"\"", "name = \"My test build\"");
  filled = Replace(filled, "sources = []", "sources = [\"https://example.org/my-build\"]");
  ASSERT_TRUE(ParseCatalogue(filled, "mine.toml", &catalogue, &error)) << error;
  const ClientAnswer after = AnswerClient(facts, catalogue, place, AnswerSetting{});
  EXPECT_TRUE(after.settled);
  EXPECT_EQ(after.verdict, MatchVerdict::kExact);
  EXPECT_EQ(after.heading, "Mine \xC2\xB7 My test build (EU) \xC2\xB7 low confidence");
}

// The comments read in the order of their bytes: a direction control in the folder's name
// or in a product name is written out, so it cannot turn the rest of its line around.
TEST(DraftEntryTest, DirectionControlsInItsCommentsAreWrittenOut) {
  ClientFacts facts = UnknownClient();
  facts.engine.library.productName = "Lineage \xE2\x80\xAE" "II\xE2\x81\xA6";  // U+202E, U+2066
  const std::string folder = "/srv/\xE2\x80\xAEgnp.exe/system";
  const ClientAnswer answer = AnswerClient(facts, {}, ClientPlace{folder, "Engine.dll", folder, {}}, AnswerSetting{});
  const std::string draft = DraftEntry(facts, answer, folder);
  EXPECT_EQ(draft.rfind("# /srv/\\xE2\\x80\\xAEgnp.exe/system: ", 0), 0u) << draft;
  EXPECT_NE(draft.find("Lineage \\xE2\\x80\\xAEII\\xE2\\x81\\xA6"), std::string::npos) << draft;
  for (const char* control : {"\xE2\x80\xAE", "\xE2\x81\xA6"}) {
    EXPECT_EQ(draft.find(control), std::string::npos) << draft;
  }
}

TEST(DraftEntryTest, LeavesOutWhatTheFilesDidNotGive) {
  ClientFacts facts;  // nothing could be read
  const ClientAnswer answer =
      AnswerClient(facts, {}, ClientPlace{"/c", "Engine.dll", "/c", {}}, AnswerSetting{});
  const std::string draft = DraftEntry(facts, answer, "/c");
  EXPECT_NE(draft.find("protocols = []"), std::string::npos);
  EXPECT_EQ(draft.find("built ="), std::string::npos);
  EXPECT_EQ(draft.find("sha256 ="), std::string::npos);
  EXPECT_EQ(draft.find("regions ="), std::string::npos);
  std::vector<Release> catalogue;
  std::string error;
  EXPECT_FALSE(ParseCatalogue(draft, "mine.toml", &catalogue, &error));
}

}  // namespace
}  // namespace l2bi
