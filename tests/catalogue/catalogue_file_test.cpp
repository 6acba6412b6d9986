#include "catalogue/catalogue_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bad_catalogues.h"
#include "report/calendar.h"

namespace l2bi {
namespace {

TEST(ParseCatalogueTest, NamesTheFileTheLineAndWhatIsWrong) {
  for (const BadCatalogue& bad : BadCatalogues()) {
    SCOPED_TRACE(bad.what);
    std::vector<Release> out(1);
    out[0].name = "already there";
    std::string error;
    EXPECT_FALSE(ParseCatalogue(bad.text, "releases.toml", &out, &error));
    EXPECT_EQ(error, bad.error);
    ASSERT_EQ(out.size(), 1u);  // nothing appended, not even the entries before the bad one
    EXPECT_EQ(out[0].name, "already there");
  }
}

TEST(ParseCatalogueTest, ReportsTomlSyntaxErrorsWithTheirLine) {
  const std::string deep = "x = " + std::string(100000, '[');
  const struct {
    std::string text;
    const char* prefix;
  } cases[] = {
      {"[[release]\n", "mine.toml:1: "},
      {"[[release]]\nline = \"Main\"\nname = \"x\nprotocols = [1]\n", "mine.toml:3: "},
      {"[[release]]\nline = \"Main\"\nline = \"Classic\"\n", "mine.toml:3: "},  // key twice
      {"[[release]]\nline = \"Main\"\nname = \"\xff\"\n", "mine.toml:3: "},  // not UTF-8
      {deep, "mine.toml:1: "},              // nesting that would exhaust the stack
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::vector<Release> out;
    std::string error;
    EXPECT_FALSE(ParseCatalogue(c.text, "mine.toml", &out, &error));
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), std::string(c.prefix).size());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
  }
}

TEST(ParseCatalogueTest, ReadsEveryFieldAndAppendsInTheFilesOrder) {
  const std::string text =
      "# my own builds\n"
      "[[release]]\n"
      "line = \"Main\"\n"
      "name = \"Gracia Epilogue\"\n"
      "protocols = [146, 148, 152]\n"
      "regions = [\"NA\", \"RU\"]\n"
      "built = [\"2009-06-01\", 2010-12-31]\n"  // a string and a TOML date
      "sha256 = [\"" + std::string(32, 'A') + std::string(32, 'f') + "\"]\n"
      "confidence = \"medium\"\n"
      "sources = [\"my notes\", \"a forum post\"]\n"
      "\n"
      "[[release]]\n"
      "line = \"Mine\"\n"
      "name = \"Test build\"\n"
      "protocols = [0, 2147483647]\n"
      "confidence = \"low\"\n"
      "sources = [\"me\"]\n";
  std::vector<Release> out(1);
  std::string error = "untouched";
  ASSERT_TRUE(ParseCatalogue(text, "/home/me/.config/l2buildinfo/releases.toml", &out, &error));
  EXPECT_EQ(error, "untouched");
  ASSERT_EQ(out.size(), 3u);

  const Release& first = out[1];
  EXPECT_EQ(first.line, "Main");
  EXPECT_EQ(first.name, "Gracia Epilogue");
  EXPECT_EQ(first.protocols, (std::vector<std::uint32_t>{146, 148, 152}));
  EXPECT_EQ(first.regions, (std::vector<std::string>{"NA", "RU"}));
  EXPECT_EQ(first.builtFrom, 1243814400u);  // 2009-06-01 00:00:00 UTC
  EXPECT_EQ(first.builtTo, 1293839999u);    // 2010-12-31 23:59:59 UTC
  EXPECT_EQ(first.sha256, (std::vector<std::string>{std::string(32, 'a') + std::string(32, 'f')}));
  EXPECT_EQ(first.confidence, Confidence::kMedium);
  EXPECT_EQ(first.sources, (std::vector<std::string>{"my notes", "a forum post"}));
  EXPECT_EQ(first.origin, "/home/me/.config/l2buildinfo/releases.toml");

  const Release& second = out[2];
  EXPECT_EQ(second.line, "Mine");
  EXPECT_EQ(second.protocols, (std::vector<std::uint32_t>{0, 2147483647}));
  EXPECT_TRUE(second.regions.empty());
  EXPECT_FALSE(second.builtFrom);
  EXPECT_FALSE(second.builtTo);
  EXPECT_TRUE(second.sha256.empty());
  EXPECT_EQ(second.confidence, Confidence::kLow);
}

TEST(ParseCatalogueTest, AcceptsAFileWithoutEntries) {
  for (const char* text : {"", "# nothing yet\n"}) {
    std::vector<Release> out;
    std::string error;
    EXPECT_TRUE(ParseCatalogue(text, "empty.toml", &out, &error));
    EXPECT_TRUE(out.empty());
  }
}

// Signs give the windows of the entries that write none; an entry's own `built` stays; the
// catalogue's date and the disputes are read as written.
TEST(ParseCatalogueTest, ComputesWindowsFromTheFilesSignsAndKeepsHandWrittenOnes) {
  const std::string text =
      "updated = 2026-12-15\n"
      "[[release]]\n"
      "line = \"Mine\"\nname = \"Old\"\nprotocols = [1]\nconfidence = \"low\"\n"
      "sources = [\"me\"]\n"
      "[[release]]\n"
      "line = \"Mine\"\nname = \"New\"\nprotocols = [1]\nconfidence = \"low\"\n"
      "sources = [\"me\"]\ndisputes = [\"Old\"]\n"
      "[[release]]\n"
      "line = \"Mine\"\nname = \"New\"\nprotocols = [2]\nconfidence = \"low\"\n"
      "sources = [\"me\"]\nbuilt = [\"2001-01-01\", \"2001-12-31\"]\n"
      "[[sign]]\n"
      "line = \"Mine\"\nrelease = \"Old\"\nregion = \"KR\"\nevent = \"launch\"\n"
      "date = 2010-05-20\nsource = \"https://example.org/old\"\n"
      "[[sign]]\n"
      "line = \"Mine\"\nrelease = \"New\"\nevent = \"update\"\ndate = \"2012-02\"\n"
      "uncertain = false\nsource = \"https://example.org/new\"\n";
  std::vector<Release> out;
  std::string error;
  ASSERT_TRUE(ParseCatalogue(text, "mine.toml", &out, &error)) << error;
  ASSERT_EQ(out.size(), 3u);
  // Old: 12 months before its Korean launch; 12 months after the end of New's month.
  EXPECT_EQ(out[0].builtFrom, ParseIsoDay("2009-05-20"));
  EXPECT_EQ(out[0].builtTo, *ParseIsoDay("2013-02-28") + kLastSecondOfDay);
  EXPECT_EQ(out[0].fromBasis, "12 months before Old (launch, KR), 2010-05-20");
  EXPECT_EQ(out[0].toBasis, "12 months after New (update), 2012-02");
  // New: the earliest opening of its own sign and of any later one; no later release, so
  // its window is open at the end.
  EXPECT_EQ(out[1].builtFrom, ParseIsoDay("2010-02-01"));
  EXPECT_EQ(out[1].fromBasis, "24 months before New (update), 2012-02");
  EXPECT_FALSE(out[1].builtTo);
  EXPECT_FALSE(out[1].toBasis);
  EXPECT_EQ(out[1].disputes, (std::vector<std::string>{"Old"}));
  // Written by hand: kept, with no basis.
  EXPECT_EQ(out[2].builtFrom, ParseIsoDay("2001-01-01"));
  EXPECT_EQ(out[2].builtTo, *ParseIsoDay("2001-12-31") + kLastSecondOfDay);
  EXPECT_FALSE(out[2].fromBasis);
  EXPECT_FALSE(out[2].toBasis);
}

// The build's catalogue_to_cpp, run as the build runs it: `input` written to a fresh file,
// the output file holding "before" until the program replaces it. Returns the exit status
// and what it wrote to standard error and to the output file.
struct Generated {
  int status = -1;
  std::string error;
  std::string code;
};

std::string FileText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

Generated RunCatalogueToCpp(const std::string& input) {
  // Named after the test, since ctest runs tests at once in the same folder.
  const std::string stem = ::testing::TempDir() + "/" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string source = stem + ".toml";
  const std::string output = stem + ".cpp";
  const std::string errors = stem + ".err";
  std::ofstream(source, std::ios::binary) << input;
  std::ofstream(output, std::ios::binary) << "before";
  const std::string command = std::string("'") + L2BI_CATALOGUE_TO_CPP + "' '" + source +
                              "' '" + output + "' 2>'" + errors + "'";
  Generated generated;
  const int status = std::system(command.c_str());
  if (WIFEXITED(status)) generated.status = WEXITSTATUS(status);
  generated.error = FileText(errors);
  generated.code = FileText(output);
  for (const std::string& path : {source, output, errors}) std::remove(path.c_str());
  return generated;
}

// The build refuses what a user's --catalogue would refuse, with the reader's own line, and
// leaves the output as it was: no catalogue is built in that the programs would not read.
TEST(CatalogueToCppTest, RefusesWhatTheReaderRefusesAndWritesNothing) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a protocol listed twice", Replace(kEntry, "[746]", "[746, 746]")},
      {"a protocol above 2^31 - 1", Replace(kEntry, "[746]", "[2147483648]")},
      {"an empty line", Replace(kEntry, "\"Main\"", "\"\"")},
      {"an unknown key", With("protcols = [746]\n")},
      {"a sign for a release the file lacks",
       Replace(kSignedEntry, "release = \"Interlude\"", "release = \"Interlud\"")},
      {"a sign dated 30 February", Replace(kSignedEntry, "\"2007-04-11\"", "\"2007-02-30\"")},
      {"not TOML", "[[release]\n"},
      {"no protocols", Replace(kEntry, "protocols = [746]\n", "")},
      {"a confidence the reader has no name for", Replace(kEntry, "\"high\"", "\"certain\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Release> out;
    std::string readerError;
    ASSERT_FALSE(ParseCatalogue(c.text, "x.toml", &out, &readerError));
    const Generated generated = RunCatalogueToCpp(c.text);
    EXPECT_EQ(generated.status, 1);
    EXPECT_EQ(generated.code, "before");
    // The same fault on the same line, the file named as the build names it.
    const std::string what = readerError.substr(readerError.find(':') + 1);
    EXPECT_NE(generated.error.find(".toml:" + what + "\n"), std::string::npos)
        << generated.error;
  }
}

// The window is computed once, at build time, and written with the sentence it rests on;
// texts are written byte for byte, whatever they hold.
TEST(CatalogueToCppTest, WritesEachEntryAsTheReaderReadsIt) {
  const std::string text =
      Replace(kSignedEntry, "\"a source\"", "\"a \\\"source\\\" \\\\ \xC3\xA9\"");  // TOML escapes
  std::vector<Release> read;
  std::string error;
  ASSERT_TRUE(ParseCatalogue(text, "x.toml", &read, &error)) << error;
  ASSERT_EQ(read.size(), 1u);
  ASSERT_TRUE(read[0].builtFrom && read[0].fromBasis);

  const Generated generated = RunCatalogueToCpp(text);
  ASSERT_EQ(generated.status, 0) << generated.error;
  EXPECT_EQ(generated.error, "");
  const std::string& code = generated.code;
  EXPECT_NE(code.find("\"Interlude\""), std::string::npos);
  EXPECT_NE(code.find("    746u,\n"), std::string::npos);
  EXPECT_NE(code.find("true, " + std::to_string(*read[0].builtFrom) + "u"), std::string::npos);
  EXPECT_NE(code.find("\"" + *read[0].fromBasis + "\""), std::string::npos);
  ASSERT_EQ(read[0].sources, (std::vector<std::string>{"a \"source\" \\ \xC3\xA9"}));
  EXPECT_NE(code.find(R"("a \"source\" \\ \303\251")"), std::string::npos);
}

}  // namespace
}  // namespace l2bi
