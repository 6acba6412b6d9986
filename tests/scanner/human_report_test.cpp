// The scanner's blocks for people, from facts made by hand and identities made by the real
// matching: each line, its label column and its escaping, compared whole.
#include "scanner/human_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/calendar.h"
#include "client/client_identity.h"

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
  facts.protocolText = text;
  facts.protocolVersion = version;
  facts.buildTimestamp = stamp;
  facts.coreInspected = true;
  facts.buildPath = "D:\\b\\UnTemplate.h";
  facts.engineLibrary = LibraryFacts();
  facts.coreLibrary = LibraryFacts();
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
  rich.engineLibrary = RichEngine();
  rich.coreLibrary->pdbPath = "";  // a record that names no path
  rich.coreLibrary->debugTimestamp = 1400000000;
  rich.coreLibrary->productName = "Core";
  rich.coreLibrary->sha256 = kCoreDigest;
  rich.fileCiphers = {{413, 212}, {121, 3}};

  ClientFacts hashed = Facts("Protocol 9001", 9001, march2024);
  hashed.engineLibrary->sha256 = kEngineDigest;
  ClientFacts noVersion = Facts("", std::nullopt, std::nullopt);
  noVersion.buildPath.reset();
  ClientFacts noCore = Facts("152", 152, march2024);
  noCore.coreLibrary.reset();
  noCore.buildPath.reset();
  noCore.problems = {"no Core.dll beside Engine.dll"};

  struct Row {
    const char* name;
    std::string folder;
    ClientFacts facts;
    bool withHashes;
    std::string block;  // after the folder's line
  };
  const std::vector<Row> rows{
      {"one release, every fact, hashes", claimed, rich, true,
       "  release        Main \xC2\xB7 Shine Maker (EU, NA) \xC2\xB7 high\n"
       "  protocol       447  \"Protocol 447\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  folder name    L2EU-P447-D20240327: agrees with the files\n"
       "  file cipher    121 \xC3\x97" "3, 413 \xC3\x97" "212\n"
       "  engine pdb     D:\\\\x1B\xC3\xA9\\Engine.pdb  (2014-05-13T16:53:20Z)\n"
       "  engine         FileVersion 1.0.0.1 \xC2\xB7 ProductVersion 2.0 \xC2\xB7 "
       "ProductName Lineage\\x07II\\xC2\\x9B\xC2\xA0\n"
       "  engine sha256  " + kOtherDigest + "\n"
       "  core pdb       no path  (2014-05-13T16:53:20Z)\n"
       "  core           ProductName Core\n"
       "  core sha256    " + kCoreDigest + "\n"},
      {"the same without hashes", "/c/plain/system", rich, false,
       "  release        Main \xC2\xB7 Shine Maker (EU, NA) \xC2\xB7 high\n"
       "  protocol       447  \"Protocol 447\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  file cipher    121 \xC3\x97" "3, 413 \xC3\x97" "212\n"
       "  engine pdb     D:\\\\x1B\xC3\xA9\\Engine.pdb  (2014-05-13T16:53:20Z)\n"
       "  engine         FileVersion 1.0.0.1 \xC2\xB7 ProductVersion 2.0 \xC2\xB7 "
       "ProductName Lineage\\x07II\\xC2\\x9B\xC2\xA0\n"
       "  core pdb       no path  (2014-05-13T16:53:20Z)\n"
       "  core           ProductName Core\n"},
      {"no date: two candidates", "/c/x", Facts("447", 447, std::nullopt), false,
       "  release        protocol 447 fits 2 releases that the files could not tell apart\n"
       "  candidate      Main \xC2\xB7 Shine Maker (EU, NA) \xC2\xB7 high\n"
       "  candidate      Classic \xC2\xB7 Kelbim's Fortress \xC2\xB7 medium\n"
       "  protocol       447\n"
       "  built          unknown\n"
       "  build path     D:\\b\\UnTemplate.h\n"},
      {"a date outside the only window", "/c/x", noCore, false,
       "  release        protocol 152 belongs to one release, but the build date does not fit "
       "it\n"
       "  candidate      Main \xC2\xB7 Gracia Epilogue \xC2\xB7 high\n"
       "  protocol       152\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     none\n"
       "  problem        no Core.dll beside Engine.dll\n"},
      {"an unknown number, and a claim it contradicts", "/c/L2EU-P447-D20240327/system",
       Facts("Protocol 388", 388, march2024), false,
       "  release        protocol 388 is not in the catalogue\n"
       "  protocol       388  \"Protocol 388\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  problem        the folder name says protocol 447, the files say 388\n"},
      {"no version, and a claim that cannot be compared", "/c/L2EU-P447-D20240327/system",
       noVersion, false,
       "  release        the files give no protocol version to look up\n"
       "  protocol       none\n"
       "  built          unknown\n"
       "  build path     none\n"
       "  folder name    L2EU-P447-D20240327: the files give no protocol version to compare\n"},
      {"the engine's digest in two entries, a control in a name", "/c/x", hashed, true,
       "  release        the engine's SHA-256 is listed for 2 releases\n"
       "  candidate      Mine \xC2\xB7 Twin \xC2\xB7 medium  (SHA-256 match)\n"
       "  candidate      Mine \xC2\xB7 Evil\\x1B[2J build \xC2\xB7 low  (SHA-256 match)\n"
       "  protocol       9001  \"Protocol 9001\"\n"
       "  built          2024-03-20T12:00:00Z  (time stamp 1710936000)\n"
       "  build path     D:\\b\\UnTemplate.h\n"
       "  engine sha256  " + kEngineDigest + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClientFacts facts = row.facts;
    const ClientIdentity identity = IdentifyClient(catalogue, row.folder, facts);
    const ClientFiles files{row.folder, row.folder + "/Engine.dll", std::nullopt};
    EXPECT_EQ(HumanBlock(files, facts, identity, row.withHashes), row.folder + "\n" + row.block);
  }
}

TEST(HumanBlockTest, ADigestListedOnceIsTheRelease) {
  std::vector<Release> catalogue = Catalogue();
  catalogue.pop_back();  // the twin
  ClientFacts facts = Facts("Protocol 447", 447, 1710936000);
  facts.engineLibrary->sha256 = kEngineDigest;
  const ClientIdentity identity = IdentifyClient(catalogue, "/c/x", facts);
  const std::string block =
      HumanBlock({"/c/x", "/c/x/Engine.dll", std::nullopt}, facts, identity, false);
  const std::string top =
      "/c/x\n"
      "  release        Mine \xC2\xB7 Evil\\x1B[2J build \xC2\xB7 low  (SHA-256 match)\n"
      "  protocol       447  \"Protocol 447\"\n";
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
  const struct {
    const char* name;
    Release release;
    std::string line;
  } rows[] = {
      {"the fewest parts", Entry("Classic", "Seven Signs", {152}, Confidence::kLow),
       "Classic \xC2\xB7 Seven Signs \xC2\xB7 protocol 152 \xC2\xB7 low\n"},
      {"every part", full,
       "Main \xC2\xB7 Gracia Epilogue \xC2\xB7 protocols 146, 148, 152 \xC2\xB7 NA, R\\x1BU "
       "\xC2\xB7 built 2008-10-25 to 2011-08-24 \xC2\xB7 medium \xC2\xB7 2 engine SHA-256s "
       "\xC2\xB7 from /home/me/.config/l2buildinfo/releases.toml\n"},
      {"one digest", one,
       "Main \xC2\xB7 Gracia Epilogue \xC2\xB7 protocols 146, 148, 152 \xC2\xB7 NA, R\\x1BU "
       "\xC2\xB7 built 2008-10-25 to 2011-08-24 \xC2\xB7 medium \xC2\xB7 1 engine SHA-256 "
       "\xC2\xB7 from /home/me/.config/l2buildinfo/releases.toml\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HumanReleaseLine(row.release), row.line);
  }
}

}  // namespace
}  // namespace l2bi
