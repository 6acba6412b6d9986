#include "catalogue/catalogue_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace l2bi {
namespace {

// The smallest entry ParseCatalogue accepts, written so that a case can append a key to it
// (line 7 onward) or replace one of its lines.
constexpr const char* kEntry =
    "[[release]]\n"               // 1
    "line = \"Main\"\n"           // 2
    "name = \"Interlude\"\n"      // 3
    "protocols = [746]\n"         // 4
    "confidence = \"high\"\n"     // 5
    "sources = [\"a source\"]\n"; // 6

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string With(const std::string& extra) { return std::string(kEntry) + extra; }

struct BadCatalogue {
  const char* what;
  std::string text;
  std::string error;
};

// Every one of these is refused by ParseCatalogue with exactly this message, and by the
// generator of the built-in catalogue too.
std::vector<BadCatalogue> BadCatalogues() {
  return {
      {"unknown top-level key", "title = \"mine\"\n", "releases.toml:1: unknown key 'title'"},
      // The file's own control characters, quoted back, stay one line and steer nothing.
      {"a key with a line feed and an escape", "\"a\\nb\\u001b\" = 1\n",
       "releases.toml:1: unknown key 'a\\x0Ab\\x1B'"},
      {"release not a table list", "release = 5\n",
       "releases.toml:1: release must be written as [[release]] tables"},
      {"release an empty list", "release = []\n",
       "releases.toml:1: release must be written as [[release]] tables"},
      {"misspelt key", With("protcols = [746]\n"), "releases.toml:7: unknown key 'protcols'"},
      {"missing name", Replace(kEntry, "name = \"Interlude\"\n", ""),
       "releases.toml:1: missing key 'name'"},
      {"missing protocols", Replace(kEntry, "protocols = [746]\n", ""),
       "releases.toml:1: missing key 'protocols'"},
      {"missing confidence", Replace(kEntry, "confidence = \"high\"\n", ""),
       "releases.toml:1: missing key 'confidence'"},
      {"missing sources", Replace(kEntry, "sources = [\"a source\"]\n", ""),
       "releases.toml:1: missing key 'sources'"},
      {"empty line", Replace(kEntry, "\"Main\"", "\"\""),
       "releases.toml:2: line must be a non-empty string without control characters"},
      {"name with a tab", Replace(kEntry, "\"Interlude\"", "\"Inter\\tlude\""),
       "releases.toml:3: name must be a non-empty string without control characters"},
      {"name not a string", Replace(kEntry, "\"Interlude\"", "746"),
       "releases.toml:3: name must be a non-empty string without control characters"},
      {"protocols empty", Replace(kEntry, "[746]", "[]"),
       "releases.toml:4: protocols must not be empty"},
      {"protocols a number", Replace(kEntry, "[746]", "746"),
       "releases.toml:4: protocols must be a list of numbers from 0 to 2147483647"},
      {"protocol negative", Replace(kEntry, "[746]", "[-1]"),
       "releases.toml:4: protocols must be a list of numbers from 0 to 2147483647"},
      {"protocol above 2^31 - 1", Replace(kEntry, "[746]", "[2147483648]"),
       "releases.toml:4: protocols must be a list of numbers from 0 to 2147483647"},
      {"protocol a string", Replace(kEntry, "[746]", "[\"746\"]"),
       "releases.toml:4: protocols must be a list of numbers from 0 to 2147483647"},
      {"protocol a float", Replace(kEntry, "[746]", "[746.0]"),
       "releases.toml:4: protocols must be a list of numbers from 0 to 2147483647"},
      {"protocol a boolean", Replace(kEntry, "[746]", "[true]"),
       "releases.toml:4: protocols must be a list of numbers from 0 to 2147483647"},
      {"protocol repeated", Replace(kEntry, "[746]", "[744,\n  746,\n  746]"),
       "releases.toml:6: protocols lists 746 twice"},
      {"regions a string", With("regions = \"RU\"\n"),
       "releases.toml:7: regions must be a list of non-empty strings without control characters"},
      {"region empty", With("regions = [\"RU\", \"\"]\n"),
       "releases.toml:7: regions must be a list of non-empty strings without control characters"},
      {"built one day", With("built = [\"2007-01-01\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built three days", With("built = [\"2007-01-01\", \"2007-02-01\", \"2007-03-01\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built reversed", With("built = [\"2008-01-01\", \"2007-12-31\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built no such day", With("built = [\"2007-02-29\", \"2008-01-01\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built short month", With("built = [\"2007-1-01\", \"2008-01-01\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built with a time", With("built = [2007-01-01T00:00:00, 2008-01-01]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built before 1970", With("built = [\"1969-12-31\", \"2008-01-01\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built past 32 bits", With("built = [\"2007-01-01\", \"2106-02-07\"]\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"built a string", With("built = \"2007-01-01\"\n"),
       "releases.toml:7: built must be two dates YYYY-MM-DD, the first not after the second"},
      {"sha256 a string", With("sha256 = \"" + std::string(64, 'a') + "\"\n"),
       "releases.toml:7: sha256 must be a list of strings of 64 hex digits"},
      {"sha256 short", With("sha256 = [\"" + std::string(63, 'a') + "\"]\n"),
       "releases.toml:7: sha256 must be 64 hex digits"},
      {"sha256 not hex", With("sha256 = [\"" + std::string(63, 'a') + "g\"]\n"),
       "releases.toml:7: sha256 must be 64 hex digits"},
      {"confidence unknown", Replace(kEntry, "\"high\"", "\"certain\""),
       "releases.toml:5: confidence must be high, medium or low"},
      {"confidence a number", Replace(kEntry, "\"high\"", "1"),
       "releases.toml:5: confidence must be high, medium or low"},
      {"sources empty", Replace(kEntry, "[\"a source\"]", "[]"),
       "releases.toml:6: sources must not be empty"},
      {"source a number", Replace(kEntry, "[\"a source\"]", "[1]"),
       "releases.toml:6: sources must be a list of non-empty strings without control characters"},
      {"second entry wrong", With(std::string("\n") + Replace(kEntry, "\"high\"", "\"hihg\"")),
       "releases.toml:12: confidence must be high, medium or low"},
  };
}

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

// The built-in catalogue is compiled by cmake/releases_to_cpp.py, not read by ParseCatalogue:
// what one refuses, the other must refuse too, or a fact could be lost on the way into the
// programs. One Python process checks every case, because each start costs a good part of a
// second.
TEST(ReleasesToCppTest, RefusesWhateverParseCatalogueRefuses) {
  const std::vector<BadCatalogue> bad = BadCatalogues();
  const std::string directory = ::testing::TempDir();
  std::string command = std::string("'") + L2BI_PYTHON + "' -c '" +
                        "import runpy, sys\n"
                        "generator = runpy.run_path(sys.argv[1])\n"
                        "for path in sys.argv[2:]:\n"
                        "    try:\n"
                        "        generator[\"read_catalogue\"](path)\n"
                        "        print(\"accepted\")\n"
                        "    except generator[\"CatalogueError\"]:\n"
                        "        print(\"refused\")\n"
                        "' '" + L2BI_RELEASES_TO_CPP + "'";
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    paths.push_back(directory + "/bad_releases_" + std::to_string(i) + ".toml");
    std::ofstream(paths.back(), std::ios::binary) << bad[i].text;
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
  for (const BadCatalogue& c : bad) {
    SCOPED_TRACE(c.what);
    std::string verdict;
    ASSERT_TRUE(std::getline(lines, verdict));
    EXPECT_EQ(verdict, "refused");
  }
}

// Run as the build runs it: a refused file is exit status 1 and no output at all.
TEST(ReleasesToCppTest, WritesNothingForARefusedFile) {
  const std::string directory = ::testing::TempDir();
  const std::string input = directory + "/refused_releases.toml";
  const std::string output = directory + "/refused_releases.cpp";
  std::remove(output.c_str());
  std::ofstream(input, std::ios::binary) << With("protcols = [746]\n");
  const std::string command = std::string("'") + L2BI_PYTHON + "' '" + L2BI_RELEASES_TO_CPP +
                              "' '" + input + "' '" + output + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(std::ifstream(output).good());
  std::remove(input.c_str());
}

TEST(ReleasesToCppTest, AcceptsTheSmallestEntry) {
  const std::string directory = ::testing::TempDir();
  const std::string input = directory + "/good_releases.toml";
  const std::string output = directory + "/good_releases.cpp";
  std::ofstream(input, std::ios::binary) << kEntry;
  const std::string command = std::string("'") + L2BI_PYTHON + "' '" + L2BI_RELEASES_TO_CPP +
                              "' '" + input + "' '" + output + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::stringstream code;
  code << std::ifstream(output).rdbuf();
  EXPECT_NE(code.str().find("\"Interlude\""), std::string::npos);
  EXPECT_NE(code.str().find("746u"), std::string::npos);
  std::remove(input.c_str());
  std::remove(output.c_str());
}

}  // namespace
}  // namespace l2bi
