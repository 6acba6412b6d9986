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

// The generator of the built-in catalogue only transcribes: a file that breaks the rules of
// the C++ reader is still written out (the tests of the built-in catalogue refuse it there),
// and only a file it cannot write as C++ data stops it. One Python process runs every case,
// because each start costs a good part of a second.
TEST(ReleasesToCppTest, TranscribesWhatItCanWriteAndHoldsNoRuleOfItsOwn) {
  const struct {
    const char* what;
    std::string text;
    const char* verdict;
  } cases[] = {
      {"a protocol listed twice", Replace(kEntry, "[746]", "[746, 746]"), "transcribed"},
      {"a protocol above 2^31 - 1", Replace(kEntry, "[746]", "[2147483648]"), "transcribed"},
      {"an empty line", Replace(kEntry, "\"Main\"", "\"\""), "transcribed"},
      {"an unknown key", With("protcols = [746]\n"), "transcribed"},
      {"a sign for a release the file lacks",
       Replace(kSignedEntry, "release = \"Interlude\"", "release = \"Interlud\""), "transcribed"},
      {"a sign dated 30 February", Replace(kSignedEntry, "\"2007-04-11\"", "\"2007-02-30\""),
       "transcribed"},
      {"not TOML", "[[release]\n", "refused"},
      {"no protocols", Replace(kEntry, "protocols = [746]\n", ""), "refused"},
      {"a protocol as a string", Replace(kEntry, "[746]", "[\"746\"]"), "refused"},
      {"a protocol past 32 bits", Replace(kEntry, "[746]", "[4294967296]"), "refused"},
      {"a confidence C++ has no name for", Replace(kEntry, "\"high\"", "\"certain\""), "refused"},
      {"a sign without a date", Replace(kSignedEntry, "date = \"2007-04-11\"\n", ""), "refused"},
  };
  const std::string directory = ::testing::TempDir();
  std::string command = std::string("'") + L2BI_PYTHON + "' -c '" +
                        "import runpy, sys\n"
                        "generator = runpy.run_path(sys.argv[1])\n"
                        "for path in sys.argv[2:]:\n"
                        "    try:\n"
                        "        generator[\"generate\"](*generator[\"read_catalogue\"](path), path)\n"
                        "        print(\"transcribed\")\n"
                        "    except generator[\"TranscriptionError\"]:\n"
                        "        print(\"refused\")\n"
                        "' '" + L2BI_RELEASES_TO_CPP + "'";
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    paths.push_back(directory + "/transcribed_releases_" + std::to_string(i) + ".toml");
    std::ofstream(paths.back(), std::ios::binary) << cases[i].text;
    command += " '" + paths.back() + "'";
  }
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  for (const std::string& path : paths) std::remove(path.c_str());
  ASSERT_EQ(status, 0) << output;
  std::istringstream lines(output);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string verdict;
    ASSERT_TRUE(std::getline(lines, verdict));
    EXPECT_EQ(verdict, c.verdict);
  }
}

// Run as the build runs it: a file it cannot write is exit status 1 and no output at all.
TEST(ReleasesToCppTest, WritesNothingForAFileItCannotTranscribe) {
  const std::string directory = ::testing::TempDir();
  const std::string input = directory + "/refused_releases.toml";
  const std::string output = directory + "/refused_releases.cpp";
  std::remove(output.c_str());
  std::ofstream(input, std::ios::binary) << "[[release]\n";
  const std::string command = std::string("'") + L2BI_PYTHON + "' '" + L2BI_RELEASES_TO_CPP +
                              "' '" + input + "' '" + output + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(std::ifstream(output).good());
  std::remove(input.c_str());
}

TEST(ReleasesToCppTest, WritesAnEntryAndItsSign) {
  const std::string directory = ::testing::TempDir();
  const std::string input = directory + "/good_releases.toml";
  const std::string output = directory + "/good_releases.cpp";
  std::ofstream(input, std::ios::binary) << kSignedEntry;
  const std::string command = std::string("'") + L2BI_PYTHON + "' '" + L2BI_RELEASES_TO_CPP +
                              "' '" + input + "' '" + output + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::stringstream code;
  code << std::ifstream(output).rdbuf();
  EXPECT_NE(code.str().find("\"Interlude\""), std::string::npos);
  EXPECT_NE(code.str().find("746u"), std::string::npos);
  EXPECT_NE(code.str().find("\"2007-04-11\""), std::string::npos);
  EXPECT_NE(code.str().find("\"https://example.org/interlude\""), std::string::npos);
  std::remove(input.c_str());
  std::remove(output.c_str());
}

}  // namespace
}  // namespace l2bi
