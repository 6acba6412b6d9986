// The scanner's blocks for people, from facts made by hand and answers made by the real answer
// step: each line, its label column and its escaping, compared whole.
#include "scanner/human_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_answer.h"
#include "report/calendar.h"

namespace l2bi {
namespace {

const std::string kEngineDigest(64, 'e');  // listed in the catalogue below
const std::string kOtherDigest(64, 'a');   // not listed
const std::string kCoreDigest(64, 'c');

Release Entry(const std::string& line, const std::string& name,
              std::vector<std::uint32_t> protocols, Confidence confidence) {
  Release release;
  release.line = line;
  release.name = name;
  release.protocols = std::move(protocols);
  release.confidence = confidence;
  release.sources = {"a source"};
  release.origin = "built-in";
  return release;
}

void Window(Release& release, const char* from, const char* to) {
  release.builtFrom = ParseIsoDay(from);
  release.builtTo = *ParseIsoDay(to) + kLastSecondOfDay;
}

// Every verdict of the matching has a case below.
std::vector<Release> Catalogue() {
  std::vector<Release> catalogue;
  Release shine = Entry("Main", "Shine Maker", {447}, Confidence::kHigh);
  shine.regions = {"EU", "NA"};
  Window(shine, "2023-01-01", "2024-12-31");
  catalogue.push_back(shine);
  Release kelbim = Entry("Classic", "Kelbim's Fortress", {447}, Confidence::kMedium);
  Window(kelbim, "2013-05-28", "2020-08-07");
  catalogue.push_back(kelbim);
  Release old = Entry("Main", "Gracia Epilogue", {152}, Confidence::kHigh);
  Window(old, "2008-10-25", "2011-08-24");
  catalogue.push_back(old);
  Release mine = Entry("Mine", "Evil\x1B[2J build", {9001}, Confidence::kLow);
  mine.sha256 = {kEngineDigest};
  mine.origin = "/home/me/.config/l2buildinfo/releases.toml";
  catalogue.push_back(mine);
  Release twin = Entry("Mine", "Twin", {9002}, Confidence::kMedium);
  twin.sha256 = {kEngineDigest};
  catalogue.push_back(twin);
  return catalogue;
}

ClientFacts Facts(const char* text, std::optional<std::uint32_t> version,
                  std::optional<std::uint32_t> stamp) {
  ClientFacts facts;
  facts.engine.protocolText = text;
  facts.engine.protocolVersion = version;
  facts.engine.buildTimestamp = stamp;
  facts.core.emplace();
  facts.core->inspected = true;
  facts.core->buildPath = "D:\\b\\UnTemplate.h";
  return facts;
}

// Everything a library can say, with a control character and a Latin-1 byte in its path
// and controls, as bytes and as UTF-8, in its version strings.
LibraryFacts RichEngine() {
  LibraryFacts engine;
  engine.pdbPath = "D:\\\x1B\xE9\\Engine.pdb";
  engine.debugTimestamp = 1400000000;
  engine.fileVersion = "1.0.0.1";
  engine.productVersion = "2.0";
  engine.productName = "Lineage\x07II\xC2\x9B\xC2\xA0";  // BEL, U+009B CSI, U+00A0
  engine.sha256 = kOtherDigest;
  return engine;
}

TEST(HumanBlockTest, LinesForEachVerdictAndFact) {
  const std::vector<Release> catalogue = Catalogue();
  const std::uint32_t march2024 = 1710936000;  // 2024-03-20T12:00:00Z
  const std::string claimed = "/c/L2EU-P447-D20240327-full/system";

  ClientFacts rich = Facts("Protocol 447", 447, march2024);
  rich.engine.library = RichEngine();
  rich.core->library.pdbPath = "";  // a record that names no path
  rich.core->library.debugTimestamp = 1400000000;
  rich.core->library.productName = "Core";
  rich.core->library.sha256 = kCoreDigest;
  rich.fileCiphers = {{413, 212}, {121, 3}};
  ClientFacts plain = rich;
  plain.engine.library.sha256.reset();
  plain.core->library.sha256.reset();

  ClientFacts hashed = Facts("Protocol 9001", 9001, march2024);
  hashed.engine.library.sha256 = kEngineDigest;
  ClientFacts noVersion = Facts("", std::nullopt, std::nullopt);
  noVersion.core->buildPath.reset();
  noVersion.AddProblem(ProblemPlace::kEngine, "protocol text not found in Engine.dll");
  ClientFacts noCore = Facts("152", 152, march2024);
  noCore.core.reset();

  struct Row {
    const char* name;
    std::string folder;
    ClientFacts facts;
    bool withSources;
    std::string block;  // after the folder's line
  };
  const std::string next =
      "  next           Run again with --draft-entry for a catalogue entry with every fact read; "
      "fill in its line, name and sources and add it to a file of your own, or pass its file "
      "with --catalogue FILE.\n";
  const std::vector<Row> rows{
      {"one release, every fact, hashes", claimed, rich, false,
       "  release        Main \xC2\xB7 Shine Maker (EU, NA) \xC2\xB7 high confidence\n"
       "                 protocol 447 and built 2024-03-20, inside 2023-01-01 \xE2\x80\xA6 "
       "2024-12-31\n"
       "  ruled out      Classic \xC2\xB7 Kelbim's Fortress: built 2024-03-20, outside 2013-05-28 "
       "\xE2\x80\xA6 2020-08-07\n"
       "  protocol       447\n"
       "  protocol text  \"Protocol 447\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  folder name    L2EU-P447-D20240327: agrees with the files\n"
       "  file cipher    121 \xC3\x97" "3, 413 \xC3\x97" "212\n"
       "  engine pdb     D:\\\\x1B\xC3\xA9\\Engine.pdb  (2014-05-13T16:53:20Z)\n"
       "  engine version FileVersion 1.0.0.1 \xC2\xB7 ProductVersion 2.0 \xC2\xB7 "
       "ProductName Lineage\\x07II\\xC2\\x9B\xC2\xA0\n"
       "  engine sha256  " + kOtherDigest + "\n"
       "  core pdb       no path  (2014-05-13T16:53:20Z)\n"
       "  core version   ProductName Core\n"
       "  core sha256    " + kCoreDigest + "\n"},
      {"the same without hashes, with sources", "/c/plain/system", plain, true,
       "  release        Main \xC2\xB7 Shine Maker (EU, NA) \xC2\xB7 high confidence\n"
       "                 protocol 447 and built 2024-03-20, inside 2023-01-01 \xE2\x80\xA6 "
       "2024-12-31\n"
       "  source         a source\n"
       "  ruled out      Classic \xC2\xB7 Kelbim's Fortress: built 2024-03-20, outside 2013-05-28 "
       "\xE2\x80\xA6 2020-08-07\n"
       "  protocol       447\n"
       "  protocol text  \"Protocol 447\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  file cipher    121 \xC3\x97" "3, 413 \xC3\x97" "212\n"
       "  engine pdb     D:\\\\x1B\xC3\xA9\\Engine.pdb  (2014-05-13T16:53:20Z)\n"
       "  engine version FileVersion 1.0.0.1 \xC2\xB7 ProductVersion 2.0 \xC2\xB7 "
       "ProductName Lineage\\x07II\\xC2\\x9B\xC2\xA0\n"
       "  core pdb       no path  (2014-05-13T16:53:20Z)\n"
       "  core version   ProductName Core\n"},
      {"no date: two candidates", "/c/x", Facts("447", 447, std::nullopt), false,
       "  release        protocol 447 fits 2 releases that the files could not tell apart\n"
       "  candidate      Main \xC2\xB7 Shine Maker (EU, NA) \xC2\xB7 high confidence\n"
       "                 protocol 447 only: the engine's build date is not known\n"
       "  candidate      Classic \xC2\xB7 Kelbim's Fortress \xC2\xB7 medium confidence\n"
       "                 protocol 447 only: the engine's build date is not known\n"
       "  protocol       447\n"
       "  built          unknown\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  next           Run again with --hash: the engine's SHA-256 settles it where a catalogue "
       "entry names that digest.\n" + next},
      {"a date outside the only window, and no core", "/c/x", noCore, false,
       "  release        protocol 152 belongs to one release, but the build date does not fit "
       "it\n"
       "  candidate      Main \xC2\xB7 Gracia Epilogue \xC2\xB7 high confidence\n"
       "                 protocol 152, but built 2024-03-20, outside 2008-10-25 \xE2\x80\xA6 "
       "2011-08-24\n"
       "  hint           built 2024-03-20, inside the window of Main \xC2\xB7 Shine Maker (EU, NA, "
       "protocol 447): the protocol text may have been edited\n"
       "  protocol       152\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     none  (no Core.dll beside Engine.dll)\n"
       "  problem        no Core.dll beside Engine.dll\n"
       "  next           Run again with --hash: the engine's SHA-256 settles it where a catalogue "
       "entry names that digest.\n" + next},
      {"an unknown number, and a claim it contradicts", "/c/L2EU-P447-D20240327/system",
       Facts("Protocol 388", 388, march2024), false,
       "  release        protocol 388 is not in the catalogue\n"
       "  protocol       388\n"
       "  protocol text  \"Protocol 388\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  folder name    L2EU-P447-D20240327: the files disagree (see the problems)\n"
       "  problem        the folder name says protocol 447, the files say 388\n" + next},
      {"no version, and a claim that cannot be compared", "/c/L2EU-P447-D20240327/system",
       noVersion, false,
       "  release        the files give no protocol version to look up\n"
       "  protocol       none  (protocol text not found in Engine.dll)\n"
       "  built          unknown  (protocol text not found in Engine.dll)\n"
       "  build path     none\n"
       "  folder name    L2EU-P447-D20240327: the files give no protocol version to compare\n"
       "  problem        protocol text not found in Engine.dll\n" + next},
      {"the engine's digest in two entries, a control in a name", "/c/x", hashed, false,
       "  release        the engine's SHA-256 is listed for 2 releases\n"
       "  candidate      Mine \xC2\xB7 Twin \xC2\xB7 medium confidence\n"
       "                 the engine's SHA-256\n"
       "  candidate      Mine \xC2\xB7 Evil\\x1B[2J build \xC2\xB7 low confidence\n"
       "                 the engine's SHA-256\n"
       "  protocol       9001\n"
       "  protocol text  \"Protocol 9001\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  engine sha256  " + kEngineDigest + "\n"
       "  next           The catalogue lists this engine's SHA-256 for several releases: correct "
       "the entries that name it, so that one does.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ClientPlace place{row.folder, "Engine.dll", row.folder, {}};
    const ClientAnswer answer = AnswerClient(row.facts, catalogue, place, AnswerSetting{});
    EXPECT_EQ(HumanBlock(row.folder, answer, row.withSources), row.folder + "\n" + row.block);
  }
}

TEST(HumanBlockTest, ADigestListedOnceIsTheRelease) {
  std::vector<Release> catalogue = Catalogue();
  catalogue.pop_back();  // the twin
  ClientFacts facts = Facts("Protocol 447", 447, 1710936000);
  facts.engine.library.sha256 = kEngineDigest;
  const ClientAnswer answer =
      AnswerClient(facts, catalogue, ClientPlace{"/c/x", "Engine.dll", "/c/x", {}}, AnswerSetting{});
  const std::string block = HumanBlock("/c/x", answer, false);
  const std::string top =
      "/c/x\n"
      "  release        Mine \xC2\xB7 Evil\\x1B[2J build \xC2\xB7 low confidence\n"
      "                 the engine's SHA-256\n"
      "  ruled out      Main \xC2\xB7 Shine Maker (EU, NA): the engine's SHA-256 is listed for "
      "another release\n"
      "  ruled out      Classic \xC2\xB7 Kelbim's Fortress: the engine's SHA-256 is listed for "
      "another release\n"
      "  protocol       447\n";
  EXPECT_EQ(block.rfind(top, 0), 0u) << block;
}

TEST(HumanReleaseLineTest, EachPartOnlyWhereTheEntryHasIt) {
  Release full = Entry("Main", "Gracia Epilogue", {146, 148, 152}, Confidence::kMedium);
  full.regions = {"NA", "R\x1BU"};
  Window(full, "2008-10-25", "2011-08-24");
  full.sha256 = {kEngineDigest, kCoreDigest};
  full.origin = "/home/me/.config/l2buildinfo/releases.toml";
  Release one = full;
  one.sha256 = {kEngineDigest};
  Release computed = Entry("Main", "Salvation", {140}, Confidence::kHigh);
  computed.builtFrom = ParseIsoDay("2016-03-29");
  computed.fromBasis = "12 months before Grand Crusade in North America, 2017-03-29";
  const struct {
    const char* name;
    Release release;
    std::string line;
  } rows[] = {
      {"the fewest parts", Entry("Classic", "Seven Signs", {152}, Confidence::kLow),
       "Classic \xC2\xB7 Seven Signs \xC2\xB7 protocol 152 \xC2\xB7 low\n"},
      {"every part", full,
       "Main \xC2\xB7 Gracia Epilogue (NA, R\\x1BU) \xC2\xB7 protocols 146, 148, 152 \xC2\xB7 "
       "built 2008-10-25 \xE2\x80\xA6 2011-08-24 \xC2\xB7 medium \xC2\xB7 2 engine SHA-256s\n"},
      {"one digest", one,
       "Main \xC2\xB7 Gracia Epilogue (NA, R\\x1BU) \xC2\xB7 protocols 146, 148, 152 \xC2\xB7 "
       "built 2008-10-25 \xE2\x80\xA6 2011-08-24 \xC2\xB7 medium \xC2\xB7 1 engine SHA-256\n"},
      {"a window open at its end, with the sign its first day rests on", computed,
       "Main \xC2\xB7 Salvation \xC2\xB7 protocol 140 \xC2\xB7 built 2016-03-29 \xE2\x80\xA6 "
       "(open) \xC2\xB7 high\n"
       "    from: 12 months before Grand Crusade in North America, 2017-03-29\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HumanReleaseLine(row.release), row.line);
  }
}

TEST(HumanReleaseLineTest, EachFileOfTheCatalogueIsNamedWithItsCount) {
  EXPECT_EQ(HumanCatalogueHeading("built-in", 180, "2026-12-15"),
            "built-in catalogue: 180 releases (2026-12-15)\n");
  EXPECT_EQ(HumanCatalogueHeading("/home/me/x\x1B.toml", 1, "2026-12-15"),
            "/home/me/x\\x1B.toml: 1 release\n");
}

}  // namespace
}  // namespace l2bi
