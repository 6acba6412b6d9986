// The real l2buildinfo-scan naming releases: catalogues of the user's own (named with
// --catalogue, or the per-user file), --list-releases, --hash, the folder name's claim, and
// the members the release catalogue added to each JSON line, on trees of sample clients.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "catalogue/built_in_releases.h"
#include "scanner/scan_run.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr char kDot[] = " \xC2\xB7 ";  // between the parts of a value for people

constexpr std::uint32_t kJune2020 = 1592222400;  // 2020-06-15T12:00:00Z
constexpr std::uint32_t kJune2007 = 1181908800;  // 2007-06-15T12:00:00Z
constexpr std::uint32_t kMarch2024 = 1709280000;  // 2024-03-01T08:00:00Z

// What --check-catalogue prints of the catalogue files `files`, as the warnings a scan that
// uses them writes on standard error: each fault under the program's name.
std::string WarningsOf(const std::vector<std::string>& checkOutput) {
  std::string warnings;
  for (const std::string& fault : checkOutput) {
    warnings += "l2buildinfo-scan: " + fault + " (its entries are used all the same)\n";
  }
  return warnings;
}

// Protocol numbers far above any real one, so that the built-in catalogue holds none of them.
constexpr char kMine[] =
    "# Releases of my own.\n"
    "[[release]]\n"
    "line = \"Mine\"\n"
    "name = \"One\"\n"
    "protocols = [2000000001]\n"
    "regions = [\"NA\", \"RU\"]\n"
    "built = [\"2020-01-01\", \"2020-12-31\"]\n"
    "confidence = \"high\"\n"
    "sources = [\"my notes\"]\n"
    "\n"
    "[[release]]\n"
    "line = \"Mine\"\n"
    "name = \"Twin A\"\n"
    "protocols = [2000000002]\n"
    "confidence = \"medium\"\n"
    "sources = [\"my notes\"]\n"
    "\n"
    "[[release]]\n"
    "line = \"Other\"\n"
    "name = \"Twin B\"\n"
    "protocols = [2000000002]\n"
    "built = [\"2020-01-01\", \"2020-12-31\"]\n"
    "confidence = \"low\"\n"
    "sources = [\"my notes\", \"a forum\"]\n"
    "\n"
    "[[release]]\n"
    "line = \"Mine\"\n"
    "name = \"Old\"\n"
    "protocols = [2000000003, 2000000005]\n"
    "built = [\"2000-01-01\", \"2000-12-31\"]\n"
    "confidence = \"high\"\n"
    "sources = [\"my notes\"]\n";

// The SHA-256 of a file as coreutils computes it: an oracle that shares nothing with the
// scanner's own hashing.
std::string Sha256Sum(const std::string& path) {
  const std::string command = "sha256sum -- '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::string();
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  pclose(pipe);
  return got == 64 ? std::string(digest, 64) : std::string();
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class ScanReleaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/l2bi-release-test-XXXXXX";
    root_ = new fs::path(mkdtemp(pattern));
    const fs::path& r = *root_;
    const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
    const auto client = [&](const std::string& folder, const std::string& text,
                            std::uint32_t stamp) {
      WriteAll(r / folder / "Engine.dll", SampleEngine(text, stamp));
      WriteAll(r / folder / "Core.dll", core);
    };
    client("mine/one/system", "Protocol 2000000001", kJune2020);
    client("mine/twins/system", "Protocol 2000000002", kJune2020);
    client("mine/old/system", "Protocol 2000000003", kJune2020);
    client("mine/unknown/system", "Protocol 2000000004", kJune2020);
    client("mine/label/system", "label", kJune2020);
    client("interlude/system", "Protocol 746", kJune2007);
    client("claims/L2EU-P447-D20240327-P-230809-240401-1/system", "Protocol 447", kMarch2024);
    client("claims/L2EU-P447-D20240327-other/system", "Protocol 388", kMarch2024);
    client("claims/plain/system", "Protocol 447", kMarch2024);
    WriteAll(r / "mine.toml", std::string(kMine));
    fs::create_directories(r / "out");
    // No user's own catalogue unless a test makes one.
    fs::create_directories(r / "config");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1), 0);
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::permissions(*root_ / "locked.toml", fs::perms::owner_all, ec);
    fs::permissions(*root_ / "ciphers/in_system/system/locked.dat", fs::perms::owner_all, ec);
    fs::remove_all(*root_, ec);
    delete root_;
    unsetenv("XDG_CONFIG_HOME");
  }

  static std::string At(const std::string& relative) { return (*root_ / relative).string(); }

  static ScanRun Scan(const std::vector<std::string>& arguments, ScanSetting setting = {}) {
    return RunScan(arguments, At("out/stdout"), At("out/stderr"), setting);
  }

  // The programs that start the scanner without root's power to read any file: none for
  // anyone else. False when that power cannot be dropped here, proven on `locked`, a file no
  // one may read.
  static bool Unprivileged(const std::string& locked, std::vector<std::string>* prefix) {
    if (geteuid() == 0) {
      *prefix = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    std::string probe;
    for (const std::string& word : *prefix) probe += word + " ";
    probe += "cat -- '" + locked + "' > /dev/null 2>&1";
    return std::system(probe.c_str()) != 0;
  }

  // The lines of a block for people from its release line up to its protocol line: the
  // release or its candidates, how each matched, and what was ruled out.
  static std::vector<std::string> ReleaseLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out)) {
      if (line.rfind("  protocol ", 0) == 0) break;
      // What the date fits elsewhere depends on the built-in catalogue; scan_server_test
      // holds it.
      if (line.rfind("  hint ", 0) == 0) continue;
      if (line.rfind("  ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  static fs::path* root_;
};

fs::path* ScanReleaseTest::root_ = nullptr;

TEST_F(ScanReleaseTest, TheReleaseLineForEachVerdict) {
  struct Row {
    const char* folder;
    std::vector<std::string> lines;
  };
  const std::string release = "  release        ";
  const std::string candidate = "  candidate      ";
  const std::string how = "                 ";
  const std::string window = " \xE2\x80\xA6 ";
  const std::vector<Row> rows{
      {"mine/one",
       {release + "Mine" + kDot + "One (NA, RU)" + kDot + "high confidence",
        how + "protocol 2000000001 and built 2020-06-15, inside 2020-01-01" + window +
            "2020-12-31"}},
      {"mine/twins",
       {release + "protocol 2000000002 fits 2 releases that the files could not tell apart",
        // The one whose window holds the date first, though it is less sure.
        candidate + "Other" + kDot + "Twin B" + kDot + "low confidence",
        how + "protocol 2000000002 and built 2020-06-15, inside 2020-01-01" + window +
            "2020-12-31",
        candidate + "Mine" + kDot + "Twin A" + kDot + "medium confidence",
        how + "protocol 2000000002 only: this release has no dated window"}},
      {"mine/old",
       {release + "protocol 2000000003 belongs to one release, but the build date does not fit it",
        candidate + "Mine" + kDot + "Old" + kDot + "high confidence",
        how + "protocol 2000000003, but built 2020-06-15, outside 2000-01-01" + window +
            "2000-12-31"}},
      {"mine/unknown", {release + "protocol 2000000004 is not in the catalogue"}},
      {"mine/label", {release + "the files give no protocol version to look up"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    const ScanRun run = Scan({"--catalogue", At("mine.toml"), At(row.folder)});
    EXPECT_EQ(ReleaseLines(run.out), row.lines) << run.out;
  }
  // The built-in catalogue alone: protocol 746 from an engine of 2007 is Interlude.
  const ScanRun interlude = Scan({At("interlude")});
  EXPECT_EQ(interlude.exitCode, 0) << interlude.err;
  const std::vector<std::string> lines = ReleaseLines(interlude.out);
  ASSERT_EQ(lines.size(), 2u) << interlude.out;
  EXPECT_EQ(lines[0].rfind(release + "Main" + kDot + "Interlude", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(how + "protocol 746 and built 2007-06-15, inside ", 0), 0u) << lines[1];
}

// An entry of the user's own that lists the engine's SHA-256 is the release, whatever the
// protocol number says, once --hash takes the digests; without --hash no digest is taken
// and the number decides.
TEST_F(ScanReleaseTest, AUsersEntryWithTheEnginesDigestWins) {
  const std::string engineDigest = Sha256Sum(At("mine/one/system/Engine.dll"));
  const std::string coreDigest = Sha256Sum(At("mine/one/system/Core.dll"));
  ASSERT_EQ(engineDigest.size(), 64u);
  ASSERT_EQ(coreDigest.size(), 64u);
  // Written in capitals: a digest is the same in either case.
  WriteAll(At("exact.toml"),
           "[[release]]\nline = \"Mine\"\nname = \"Exact\"\nprotocols = [2000000009]\n"
           "sha256 = [\"" + Upper(engineDigest) + "\"]\nconfidence = \"low\"\n"
           "sources = [\"my build\"]\n");
  const std::vector<std::string> catalogues{"--catalogue", At("mine.toml"), "--catalogue",
                                            At("exact.toml")};

  std::vector<std::string> args = catalogues;
  args.insert(args.end(), {"--hash", "--json", At("mine/one")});
  const ScanRun hashed = Scan(args);
  EXPECT_EQ(hashed.exitCode, 0) << hashed.err;
  const Json line = Json::parse(hashed.out);
  EXPECT_EQ(line.at("releases"),
            Json::parse(R"([{"line":"Mine","name":"Exact","regions":[],"protocols":[2000000009],
                            "confidence":"low","sources":["my build"],"match":"sha256",
                            "window":null,"reason":"the engine's SHA-256"}])"));
  // The entry of the client's number is ruled out by the digest, and says so.
  EXPECT_EQ(line.at("ruledOut"),
            Json::parse(R"([{"line":"Mine","name":"One",
                            "reason":"the engine's SHA-256 is listed for another release"}])"));
  EXPECT_EQ(line.at("verdict"), "exact");
  EXPECT_EQ(line.at("libraries").at("engine").at("sha256"), engineDigest);
  EXPECT_EQ(line.at("libraries").at("core").at("sha256"), coreDigest);

  args = catalogues;
  args.insert(args.end(), {"--json", At("mine/one")});
  const ScanRun plain = Scan(args);
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  const Json byNumber = Json::parse(plain.out);
  ASSERT_EQ(byNumber.at("releases").size(), 1u);
  EXPECT_EQ(byNumber.at("releases")[0].at("name"), "One");
  EXPECT_EQ(byNumber.at("releases")[0].at("match"), "protocol+date");
  for (const char* library : {"engine", "core"}) {
    EXPECT_FALSE(byNumber.at("libraries").at(library).contains("sha256")) << library;
  }

  args = catalogues;
  args.insert(args.end(), {"--hash", At("mine/one")});
  const ScanRun people = Scan(args);
  EXPECT_EQ(ReleaseLines(people.out),
            (std::vector<std::string>{
                "  release        Mine" + std::string(kDot) + "Exact" + kDot + "low confidence",
                "                 the engine's SHA-256",
                "  ruled out      Mine" + std::string(kDot) +
                    "One (NA, RU): the engine's SHA-256 is listed for another release"}));
  EXPECT_NE(people.out.find("\n  engine sha256  " + engineDigest + "\n"), std::string::npos)
      << people.out;
  EXPECT_NE(people.out.find("\n  core sha256    " + coreDigest + "\n"), std::string::npos);
}

// A catalogue that cannot be used ends the run before any search or scan: one line on
// standard error, exit code 2, nothing on standard output. The missing PATH given with each
// would be a second line, had the search begun.
TEST_F(ScanReleaseTest, ACatalogueThatCannotBeUsedStopsTheRunBeforeAnyScan) {
  WriteAll(At("bad.toml"), std::string(kMine) + "\n[[release]]\nline = \"Mine\"\nname = \"Bad\"\n"
                                                "protocols = [1, 1]\nconfidence = \"high\"\n"
                                                "sources = [\"x\"]\n");
  const int badLine = 37;  // its protocols
  WriteAll(At("user_config_bad/l2buildinfo/releases.toml"), std::string("[[release]]\nline = 5\n"));
  fs::create_directories(At("user_config_folder/l2buildinfo/releases.toml"));
  fs::create_directories(At("a_folder.toml"));
  {
    // Larger than any catalogue may be, without taking the disk: a sparse file.
    std::ofstream(At("huge.toml")).close();
    fs::resize_file(At("huge.toml"), 16u * 1024u * 1024u + 1u);
  }
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string error;
  };
  const std::vector<Row> rows{
      {"an error in a file named", {"--catalogue", At("bad.toml")}, {},
       At("bad.toml") + ":" + std::to_string(badLine) + ": "},
      {"an error in the second file named",
       {"--catalogue", At("mine.toml"), "--catalogue", At("bad.toml")}, {},
       At("bad.toml") + ":" + std::to_string(badLine) + ": "},
      {"a file named that is not there", {"--catalogue", At("absent.toml")}, {},
       At("absent.toml") + ": cannot be read: no such file"},
      {"a folder named", {"--catalogue", At("a_folder.toml")}, {},
       At("a_folder.toml") + ": is a folder"},
      {"a device named", {"--catalogue", "/dev/zero"}, {},
       "/dev/zero: is not a regular file or a pipe"},
      {"a file too large", {"--catalogue", At("huge.toml")}, {},
       At("huge.toml") + ": is larger than 16777216 bytes"},
      {"an error in the user's own file", {}, {"XDG_CONFIG_HOME=" + At("user_config_bad")},
       At("user_config_bad/l2buildinfo/releases.toml") + ":2: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScanSetting setting;
    setting.environment = row.environment;
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{At("mine/one"), At("absent")},
          std::vector<std::string>{"--list-releases"}}) {
      std::vector<std::string> args = row.args;
      args.insert(args.end(), tail.begin(), tail.end());
      const ScanRun run = Scan(args, setting);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      ExpectErrorLines(run.err, {row.error});
    }
  }
}

// The user's own file is a place the user never named: when it is there but cannot be read
// (a folder in its place, a folder on the way this user may not enter, as when another user
// runs the scan with HOME kept), the scan says so in one line and goes on without it.
TEST_F(ScanReleaseTest, TheUsersOwnFileThatCannotBeReachedIsAWarning) {
  fs::create_directories(At("warn_folder/l2buildinfo/releases.toml"));
  WriteAll(At("warn_closed/l2buildinfo/releases.toml"), std::string(kMine));
  fs::permissions(At("warn_closed/l2buildinfo"), fs::perms::none);
  ScanSetting closed;
  closed.environment = {"XDG_CONFIG_HOME=" + At("warn_closed")};
  const bool canDropRoot = Unprivileged(At("warn_closed/l2buildinfo/releases.toml"), &closed.prefix);
  struct Row {
    const char* name;
    ScanSetting setting;
    std::string warning;
  };
  ScanSetting folder;
  folder.environment = {"XDG_CONFIG_HOME=" + At("warn_folder")};
  std::vector<Row> rows{{"a folder in its place", folder,
                         At("warn_folder/l2buildinfo/releases.toml") +
                             ": is a folder; going on without this catalogue"}};
  if (canDropRoot) {
    rows.push_back({"behind a folder this user may not enter", closed,
                    At("warn_closed/l2buildinfo/releases.toml") +
                        ": cannot be read: Permission denied; going on without this catalogue"});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan({"--json", At("interlude")}, row.setting);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Json::parse(run.out).at("releases").at(0).at("name"), "Interlude");
    ExpectErrorLines(run.err, {row.warning});
  }
  fs::permissions(At("warn_closed/l2buildinfo"), fs::perms::owner_all);
}

// A catalogue file that cannot be opened says the system's reason; as root, the scanner
// runs without root's power to read any file.
TEST_F(ScanReleaseTest, ACatalogueThatCannotBeOpenedSaysWhy) {
  WriteAll(At("locked.toml"), std::string(kMine));
  fs::permissions(At("locked.toml"), fs::perms::none);
  ScanSetting setting;
  if (!Unprivileged(At("locked.toml"), &setting.prefix)) {
    GTEST_SKIP() << "cannot drop root's power to read any file here";
  }
  const ScanRun run = Scan({"--catalogue", At("locked.toml"), At("mine/one")}, setting);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  ExpectErrorLines(run.err, {At("locked.toml") + ": cannot be read: Permission denied"});
}

// A pipe is read to its end; one that no program writes to is an empty catalogue at once,
// never a wait.
TEST_F(ScanReleaseTest, ACataloguePipeWithoutAWriterIsNoWait) {
  ASSERT_EQ(mkfifo(At("pipe.toml").c_str(), 0644), 0);
  ScanSetting setting;
  setting.prefix = {"timeout", "60"};
  const ScanRun piped = Scan({"--catalogue", At("pipe.toml"), "--list-releases"}, setting);
  const ScanRun alone = Scan({"--list-releases"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, alone.out);
}

// The catalogue in force: the built-in entries, then the user's own file, then each file
// named, in that order; each entry says where it came from, and for people each file's
// entries stand under a line that names the file and counts them.
TEST_F(ScanReleaseTest, ListReleasesForPeopleAndForScripts) {
  const std::string userFile = At("user_config/l2buildinfo/releases.toml");
  WriteAll(userFile, "[[release]]\nline = \"Essence\"\nname = \"My own\"\nprotocols = [7]\n"
                     "sha256 = [\"" + std::string(64, 'a') + "\"]\n"
                     "confidence = \"medium\"\nsources = [\"me\"]\n");
  ScanSetting setting;
  setting.environment = {"XDG_CONFIG_HOME=" + At("user_config")};
  const ScanRun json =
      Scan({"--list-releases", "--json", "--catalogue", At("mine.toml")}, setting);
  const ScanRun people = Scan({"--list-releases", "--catalogue", At("mine.toml")}, setting);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(people.exitCode, 0) << people.err;
  // The files' entries without locatable sources are used, each fault a warning.
  const std::string warnings =
      WarningsOf(Lines(Scan({"--check-catalogue", userFile, At("mine.toml")}).out));
  EXPECT_NE(warnings, "");
  EXPECT_EQ(json.err, warnings);
  EXPECT_EQ(people.err, warnings);

  const std::vector<std::string> jsonLines = Lines(json.out);
  ASSERT_GT(jsonLines.size(), 5u);
  const std::size_t builtIn = jsonLines.size() - 5;
  // For people: the entries' own lines, without the headings, the blank lines between files
  // and the indented lines under an entry.
  std::vector<std::string> headings;
  std::vector<std::string> peopleLines;
  bool afterBlank = true;
  for (const std::string& line : Lines(people.out)) {
    if (line.empty()) {
      afterBlank = true;
    } else if (afterBlank) {
      headings.push_back(line);
      afterBlank = false;
    } else if (line.rfind("    ", 0) != 0) {
      peopleLines.push_back(line);
    }
  }
  EXPECT_EQ(headings, (std::vector<std::string>{
                          "built-in catalogue: " + std::to_string(builtIn) + " releases (" +
                              BuiltInCatalogueDate() + ")",
                          userFile + ": 1 release", At("mine.toml") + ": 4 releases"}));
  ASSERT_EQ(jsonLines.size(), peopleLines.size());
  for (std::size_t i = 0; i < jsonLines.size(); ++i) {
    SCOPED_TRACE(jsonLines[i]);
    const Json entry = Json::parse(jsonLines[i]);
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(jsonLines[i]);
    std::vector<std::string> members;  // in the line's own order
    for (const auto& [name, value] : ordered.items()) members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"line", "name", "regions", "protocols",
                                                  "confidence", "sources", "built", "window",
                                                  "windowBasis", "disputes", "sha256", "origin"}));
    EXPECT_EQ(entry.at("origin"), i < builtIn ? "built-in" : i == builtIn ? userFile
                                                                          : At("mine.toml"));
    // The same entry on the same line for people.
    EXPECT_EQ(peopleLines[i].rfind(entry.at("line").get<std::string>() + kDot +
                                       entry.at("name").get<std::string>(),
                                   0),
              0u)
        << peopleLines[i];
  }
  EXPECT_EQ(Json::parse(jsonLines[builtIn + 4]),
            Json::parse(R"({"line":"Mine","name":"Old","regions":[],
                            "protocols":[2000000003,2000000005],"confidence":"high",
                            "sources":["my notes"],"built":["2000-01-01","2000-12-31"],
                            "window":["2000-01-01","2000-12-31"],
                            "windowBasis":{"from":null,"to":null},"disputes":[],
                            "sha256":[],"origin":")" + At("mine.toml") + "\"}"));
  EXPECT_EQ(peopleLines[builtIn],
            std::string("Essence") + kDot + "My own" + kDot + "protocol 7" + kDot + "medium" +
                kDot + "1 engine SHA-256");
  EXPECT_EQ(peopleLines[builtIn + 1],
            std::string("Mine") + kDot + "One (NA, RU)" + kDot + "protocol 2000000001" + kDot +
                "built 2020-01-01 \xE2\x80\xA6 2020-12-31" + kDot + "high");

  // Listing takes no PATH, and nothing that only a scan uses.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list-releases", At("mine/one")},
        std::vector<std::string>{"--list-releases", "--info-txt", "-"},
        std::vector<std::string>{"--list-releases", "--hash"},
        std::vector<std::string>{"--list-releases", "--draft-entry"}}) {
    const ScanRun refused = Scan(args);
    EXPECT_EQ(refused.exitCode, 2) << args[1];
    EXPECT_EQ(refused.out, "");
    ExpectErrorLines(refused.err, {"--list-releases"});
  }
}

// Where the user's own file is looked for: $XDG_CONFIG_HOME when it is an absolute path,
// else $HOME/.config; no file there is no error.
TEST_F(ScanReleaseTest, TheUsersOwnFileIsFoundWhereTheSystemSays) {
  const std::string entry =
      "[[release]]\nline = \"Mine\"\nname = \"Home\"\nprotocols = [2000000001]\n"
      "confidence = \"low\"\nsources = [\"me\"]\n";
  WriteAll(At("xdg/l2buildinfo/releases.toml"), entry);
  WriteAll(At("home/.config/l2buildinfo/releases.toml"), entry);
  fs::create_directories(At("empty_config"));
  struct Row {
    const char* name;
    std::vector<std::string> environment;
    std::string origin;  // of the entry found; empty when none is
  };
  const std::vector<Row> rows{
      {"XDG_CONFIG_HOME", {"XDG_CONFIG_HOME=" + At("xdg"), "HOME=" + At("home")},
       At("xdg/l2buildinfo/releases.toml")},
      {"HOME without XDG_CONFIG_HOME", {"XDG_CONFIG_HOME", "HOME=" + At("home")},
       At("home/.config/l2buildinfo/releases.toml")},
      {"a relative XDG_CONFIG_HOME is ignored", {"XDG_CONFIG_HOME=xdg", "HOME=" + At("home")},
       At("home/.config/l2buildinfo/releases.toml")},
      {"no file there", {"XDG_CONFIG_HOME=" + At("empty_config")}, ""},
      {"neither set", {"XDG_CONFIG_HOME", "HOME"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScanSetting setting;
    setting.environment = row.environment;
    setting.folder = *root_;  // where a relative XDG_CONFIG_HOME would lead, were it taken
    const ScanRun run = Scan({"--json", At("mine/one")}, setting);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json releases = Json::parse(run.out).at("releases");
    if (row.origin.empty()) {
      EXPECT_EQ(releases, Json::array()) << releases;
    } else {
      ASSERT_EQ(releases.size(), 1u) << releases;
      EXPECT_EQ(releases[0].at("name"), "Home");
      const ScanRun listed = Scan({"--list-releases"}, setting);
      EXPECT_NE(listed.out.find("\n" + row.origin + ": 1 release\nMine" + kDot + "Home" + kDot),
                std::string::npos)
          << listed.out;
    }
  }
}

// A folder named <region>-P<protocol>-D<yyyymmdd>-... claims what the files inside are:
// agreement is shown, disagreement is a problem (exit 1). The claim is read from the folder's
// real names however PATH was written.
TEST_F(ScanReleaseTest, TheFolderNamesClaimIsComparedWithTheFiles) {
  const std::string agreeing = "claims/L2EU-P447-D20240327-P-230809-240401-1";
  const Json claim = Json::parse(R"({"region":"L2EU","protocol":447,"date":"2024-03-27"})");
  struct Row {
    const char* name;
    std::string path;
    std::string folder;  // the scanner's own, when not the test's
    int exitCode;
    Json folderClaim;
    std::vector<std::string> problems;
  };
  const std::vector<Row> rows{
      {"files that agree", At(agreeing), "", 0, claim, {}},
      {"files of another protocol", At("claims/L2EU-P447-D20240327-other"), "", 1, claim,
       {"the folder name says protocol 447, the files say 388"}},
      {"no claim", At("claims/plain"), "", 0, nullptr, {}},
      {"a relative PATH inside the claiming folder", "system", At(agreeing), 0, claim, {}},
      {"a PATH that only passes through a claiming name",
       "L2EU-P447-D20240327-other/../plain", At("claims"), 0, nullptr, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScanSetting setting;
    setting.folder = row.folder;
    const ScanRun run = Scan({"--json", row.path}, setting);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    const Json line = Json::parse(run.out);
    EXPECT_EQ(line.at("folderClaim"), row.folderClaim);
    EXPECT_EQ(line.at("problems"), Json(row.problems));
  }
  const ScanRun agrees = Scan({At(agreeing)});
  EXPECT_NE(agrees.out.find("\n  folder name    L2EU-P447-D20240327: agrees with the files\n"),
            std::string::npos)
      << agrees.out;
  const ScanRun disagrees = Scan({At("claims/L2EU-P447-D20240327-other")});
  EXPECT_NE(disagrees.out.find(
                "\n  folder name    L2EU-P447-D20240327: the files disagree (see the problems)\n"),
            std::string::npos)
      << disagrees.out;
  EXPECT_NE(disagrees.out.find(
                "\n  problem        the folder name says protocol 447, the files say 388\n"),
            std::string::npos)
      << disagrees.out;
  // The report is still written, and the disagreement said beside it.
  const ScanRun report = Scan({"--info-txt", "-", At("claims/L2EU-P447-D20240327-other")});
  EXPECT_EQ(report.exitCode, 1);
  EXPECT_EQ(report.out.rfind("D2AZ=388\r\n", 0), 0u) << report.out;
  ExpectErrorLines(report.err, {"the folder name says protocol 447, the files say 388"});
}

// The file cipher of every marked file in the client's folder and, for a client's root
// folder, in its system folder; unmarked and short files and anything that is not a regular
// file count for nothing, and a file that cannot be read is a problem of its client. Each
// library's facts are there, null where a file has none, and a library that is missing is
// null.
TEST_F(ScanReleaseTest, TheNewMembersOfEachJsonLine) {
  const auto utf16 = [](const std::string& text) {
    std::string bytes;
    for (const char c : text) bytes += std::string{c, '\0'};
    return bytes;
  };
  const std::string l2ini = utf16("Lineage2Ver413") + "\x01\x02\x03 encrypted";
  const Bytes engine = SampleEngine("Protocol 2000000001", kJune2020);
  const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
  // A client found in its system folder, and one whose libraries lie in its root folder.
  for (const std::string folder : {"ciphers/in_system/system", "ciphers/root"}) {
    WriteAll(At(folder + "/Engine.dll"), engine);
  }
  WriteAll(At("ciphers/in_system/system/Core.dll"), core);
  const std::string system = At("ciphers/in_system/system/");
  for (const std::string& marked : {system + "l2.ini", system + "Skilltrain-e.dat",
                                    system + "zz.dat", At("ciphers/root/system/l2.ini")}) {
    WriteAll(marked, l2ini);
  }
  WriteAll(system + "old.dat", utf16("Lineage2Ver121"));
  WriteAll(system + "readme.txt", std::string("Lineage2Ver413 in plain bytes"));
  WriteAll(system + "short.dat", utf16("Lineage2Ver41"));
  WriteAll(system + "deeper/l2.ini", l2ini);  // not the system folder's own
  ASSERT_EQ(mkfifo((system + "pipe.dat").c_str(), 0644), 0);
  WriteAll(system + "locked.dat", l2ini);
  fs::permissions(system + "locked.dat", fs::perms::none);
  ScanSetting setting;
  const bool locked = Unprivileged(system + "locked.dat", &setting.prefix);
  if (!locked) fs::remove(system + "locked.dat");  // root would read it here
  setting.prefix.insert(setting.prefix.begin(), {"timeout", "60"});

  const ScanRun run = Scan({"--json", "--catalogue", At("mine.toml"), At("ciphers")}, setting);
  EXPECT_EQ(run.exitCode, 1) << run.err;  // the root client has no core
  EXPECT_EQ(run.err, WarningsOf(Lines(Scan({"--check-catalogue", At("mine.toml")}).out)));
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const Json inSystem = Json::parse(lines[0]);
  const Json root = Json::parse(lines[1]);
  EXPECT_EQ(inSystem.at("fileCiphers"), Json({{"121", 1}, {"413", 3}}));
  EXPECT_EQ(root.at("fileCiphers"), Json({{"413", 1}}));
  EXPECT_EQ(inSystem.at("problems"),
            locked ? Json({"file cipher: " + system + "locked.dat: cannot be read: Permission denied"})
                   : Json::array());

  const Json noFacts = Json::parse(R"({"pdbPath":null,"debugTimestamp":null,"fileVersion":null,
                                       "productVersion":null,"productName":null})");
  EXPECT_EQ(inSystem.at("libraries"), Json({{"engine", noFacts}, {"core", noFacts}}));
  EXPECT_EQ(root.at("libraries"), Json({{"engine", noFacts}, {"core", nullptr}}));
  EXPECT_EQ(inSystem.at("folderClaim"), nullptr);
  const Json one = Json::parse(R"([{"line":"Mine","name":"One","regions":["NA","RU"],
                                    "protocols":[2000000001],"confidence":"high",
                                    "sources":["my notes"],"match":"protocol+date",
                                    "window":["2020-01-01","2020-12-31"],
                                    "reason":"protocol 2000000001 and built 2020-06-15, inside 2020-01-01 \u2026 2020-12-31"}])");
  EXPECT_EQ(inSystem.at("releases"), one);
  EXPECT_EQ(root.at("releases"), one);

  // For people: one line, the numbers in order.
  const ScanRun people = Scan({At("ciphers/in_system")}, setting);
  EXPECT_NE(people.out.find("\n  file cipher    121 \xC3\x97" "1, 413 \xC3\x97" "3\n"),
            std::string::npos)
      << people.out;
}

// --check-catalogue holds a file to every rule of the catalogue: the built-in file keeps
// them all; a broken one gets a line per fault and exit code 1.
TEST_F(ScanReleaseTest, CheckCatalogueNamesEachFaultAtItsLine) {
  const ScanRun builtIn = Scan({"--check-catalogue", L2BI_RELEASES_TOML});
  EXPECT_EQ(builtIn.exitCode, 0) << builtIn.out << builtIn.err;
  EXPECT_EQ(builtIn.out + builtIn.err, "");

  WriteAll(At("faults.toml"),
           "[[release]]\nline = \"Mine\"\nname = \"Vague\"\nprotocols = [5]\n"
           "confidence = \"high\"\nsources = [\"other public server configurations\"]\n");
  const ScanRun faults = Scan({"--check-catalogue", At("faults.toml"), L2BI_RELEASES_TOML,
                               At("absent.toml")});
  EXPECT_EQ(faults.exitCode, 1);
  EXPECT_EQ(faults.err, "");
  const std::vector<std::string> lines = Lines(faults.out);
  ASSERT_EQ(lines.size(), 3u) << faults.out;
  // In the file's order: high with one source (its confidence), then the vague source.
  EXPECT_EQ(lines[0].rfind(At("faults.toml") + ":5: confidence is high", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(At("faults.toml") + ":6: source \"other public", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], At("absent.toml") + ": cannot be read: no such file");

  // It checks files, and takes no PATH.
  const ScanRun withPath = Scan({"--check-catalogue", At("faults.toml"), "--hash"});
  EXPECT_EQ(withPath.exitCode, 2);
  ExpectErrorLines(withPath.err, {"--check-catalogue and --hash cannot be used together"});
}

// A catalogue that breaks a rule --check-catalogue holds it to is still used, whether named
// or in the user's place, but each fault is a warning at its line, so that no one relies on
// an entry unchecked; a clean file gives none. Texts from the file are shown escaped.
TEST_F(ScanReleaseTest, ACatalogueThatBreaksARuleIsUsedWithAWarningForEachFault) {
  const std::string entry =
      "[[release]]\nline = \"Mine\"\nname = \"Linked\"\nprotocols = [2000000001]\n"
      "confidence = \"low\"\nsources = [";
  WriteAll(At("unchecked.toml"), entry + "\"javascript:alert(1)\", \"https://a.example/\xE2\x80\xAEgnp.exe\"]\n");
  WriteAll(At("clean.toml"), entry + "\"https://a.example/notes\"]\n");
  const std::vector<std::string> faults = Lines(Scan({"--check-catalogue", At("unchecked.toml")}).out);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].rfind(At("unchecked.toml") + ":6: source \"javascript:alert(1)\"", 0), 0u) << faults[0];

  // The user's own place is the fixture's configuration folder: the file is there only for
  // the case that puts it there.
  const std::string userFile = At("config/l2buildinfo/releases.toml");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool inUserPlace;
    std::string warnings;
  } cases[] = {
      {"named", {"--catalogue", At("unchecked.toml")}, false, WarningsOf(faults)},
      {"in the user's place", {}, true, ""},
      {"clean", {"--catalogue", At("clean.toml")}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string warnings = c.warnings;
    if (c.inUserPlace) {
      WriteAll(userFile, ReadAll(At("unchecked.toml")));
      warnings = WarningsOf(Lines(Scan({"--check-catalogue", userFile}).out));
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--json", At("mine/one")});
    const ScanRun run = Scan(arguments);
    fs::remove(userFile);
    EXPECT_NE(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err, warnings);
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    const Json line = Json::parse(run.out);
    ASSERT_EQ(line["releases"].size(), 1u) << run.out;
    EXPECT_EQ(line["releases"][0]["name"], "Linked");
  }
  // For people, the source that would read backwards is shown in the order of its bytes.
  const ScanRun people = Scan({"--sources", "--catalogue", At("unchecked.toml"), At("mine/one")});
  EXPECT_NE(people.out.find("https://a.example/\\xE2\\x80\\xAEgnp.exe"), std::string::npos) << people.out;
  EXPECT_EQ(people.out.find("\xE2\x80\xAE"), std::string::npos) << people.out;
}

// An unsettled client's --draft-entry, as printed, is refused with what to fill in; filled
// in, it names that client by its engine's digest.
TEST_F(ScanReleaseTest, ADraftEntryIsRefusedUntilFilledAndThenNamesTheClient) {
  const ScanRun draft = Scan({"--draft-entry", At("mine/unknown")});
  EXPECT_EQ(draft.exitCode, 0) << draft.err;
  EXPECT_NE(draft.out.find("[[release]]\n"), std::string::npos) << draft.out;
  EXPECT_NE(draft.out.find("protocols = [2000000004]\n"), std::string::npos) << draft.out;
  WriteAll(At("draft.toml"), draft.out);
  const ScanRun refused = Scan({"--check-catalogue", At("draft.toml")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("line is empty: write the release's line"), std::string::npos)
      << refused.out;
  const ScanRun unusable = Scan({"--catalogue", At("draft.toml"), At("mine/unknown")});
  EXPECT_EQ(unusable.exitCode, 2);

  std::string filled = draft.out;
  const auto fill = [&filled](const std::string& from, const std::string& to) {
    const std::size_t at = filled.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    filled.replace(at, from.size(), to);
  };
  fill("line = \"\"", "line = \"Mine\"");
  fill("name = \"\"", "name = \"Drafted\"");
  fill("sources = []", "sources = [\"https://example.org/drafted\"]");
  WriteAll(At("filled.toml"), filled);
  // Its number and the window around the link day name the client; its digest, exactly.
  const ScanRun named = Scan({"--json", "--catalogue", At("filled.toml"), At("mine/unknown")});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(Json::parse(named.out).at("verdict"), "one");
  const ScanRun hashed =
      Scan({"--json", "--hash", "--catalogue", At("filled.toml"), At("mine/unknown")});
  EXPECT_EQ(hashed.exitCode, 0) << hashed.err;
  const Json line = Json::parse(hashed.out);
  EXPECT_EQ(line.at("verdict"), "exact");
  EXPECT_EQ(line.at("releases").at(0).at("name"), "Drafted");
  // A client its digest already names gets a comment, not a second entry.
  const ScanRun again = Scan({"--draft-entry", "--catalogue", At("filled.toml"), At("mine/unknown")});
  EXPECT_EQ(again.out.find("[[release]]"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("already listed for Mine"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace l2bi
