// The real l2buildinfo-scan binary, run on folder trees of sample clients: exit code,
// standard output and standard error for each invocation. JSON is parsed, not compared as
// text.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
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

constexpr char kWorkedInfoTxt[] =
    "D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE=\"2014-05-13 04:53:20\"\r\n"
    "STR_REF=\"D:\\work\\src\\Inc\\UnTemplate.h\"\r\n";

// A tree of sample clients, made once for all tests.
class ScanCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/l2bi-scan-test-XXXXXX";
    root_ = new fs::path(mkdtemp(pattern));
    fs::permissions(*root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path& r = *root_;
    const Bytes worked = SampleEngine("Protocol 152", 1400000000);
    const Bytes workedCore = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
    WriteAll(r / "worked/system/Engine.dll", worked);
    WriteAll(r / "worked/system/Core.dll", workedCore);
    // A client root and a system folder; names in every case; deep nesting; no core.
    WriteAll(r / "archive/a_upper/ENGINE.DLL", SampleEngine("87", 2147483648u));
    WriteAll(r / "archive/a_upper/CORE.DLL", SampleCore("C:\\a\\UnTemplate.h"));
    WriteAll(r / "archive/b_lower/system/engine.dll", SampleEngine("label", 4294967295u));
    WriteAll(r / "archive/b_lower/system/core.dll", SampleCore("C:\\b\\UnTemplate.h"));
    WriteAll(r / "archive/c/nested/deeper/system/Engine.dll", worked);
    // A folder name that is not UTF-8 (Latin-1 "café").
    WriteAll(r / "archive/d_caf\xE9/Engine.dll", worked);
    WriteAll(r / "archive/d_caf\xE9/Core.dll", workedCore);
    // A link back into the tree: followed, it would report the worked client twice.
    fs::create_directory_symlink("../worked", r / "archive/link");
    WriteAll(r / "broken/system/Engine.dll", std::string("not a library at all"));
    WriteAll(r / "broken/system/Core.dll", workedCore);
    WriteAll(r / "nothing/readme.txt", std::string("no client here\n"));
    // A text that would clear a terminal, a C1 control and a Latin-1 letter.
    WriteAll(r / "escapes/Engine.dll", SampleEngine("\x1B[2J7\x9B\xE9", 1400000000));
    WriteAll(r / "escapes/Core.dll", workedCore);
    fs::create_directories(r / "out");
    // No user's own catalogue: the tests see the built-in one alone.
    fs::create_directories(r / "config");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1), 0);
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    for (const char* folder :
         {"perm/none", "perm/enteronly", "perm/enteronly_case", "perm/listonly"}) {
      fs::permissions(*root_ / folder, fs::perms::owner_all, ec);
    }
    fs::remove_all(*root_, ec);
    delete root_;
    unsetenv("XDG_CONFIG_HOME");
  }

  static std::string At(const std::string& relative) { return (*root_ / relative).string(); }

  // Runs the scanner (behind `prefix`, a program that starts it) with `arguments`, as a shell
  // would. Standard output goes to `outFd` when one is given (`out` is then empty).
  static ScanRun Scan(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& prefix = {}, int outFd = -1) {
    ScanSetting setting;
    setting.prefix = prefix;
    setting.outFd = outFd;
    return RunScan(arguments, At("out/stdout"), At("out/stderr"), setting);
  }

  // The programs that start the scanner without root's power to read and enter any folder:
  // none for anyone else. Proven on `locked`, a folder no one may read: false when that
  // power cannot be dropped here.
  static bool Unprivileged(const std::string& locked, std::vector<std::string>* prefix) {
    if (geteuid() == 0) {
      *prefix = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    const ScanRun probe = Scan({"--json", locked}, *prefix);
    return probe.err.find("Permission denied") != std::string::npos;
  }

  // The JSON object the scanner should print for a client.
  static Json Client(const std::string& folder, const std::string& engine, const char* core,
                     Json text, Json version, Json stamp, Json date, Json path) {
    return Json{{"folder", At(folder)},
                {"engine", At(folder + "/" + engine)},
                {"core", core ? Json(At(folder + "/" + core)) : Json(nullptr)},
                {"protocolText", text},
                {"protocolVersion", version},
                {"buildTimestamp", stamp},
                {"buildDate", date},
                {"buildPath", path}};
  }

  static Json Worked(const std::string& folder) {
    return Client(folder, "Engine.dll", "Core.dll", "Protocol 152", 152, 1400000000,
                  "2014-05-13T16:53:20Z", "D:\\work\\src\\Inc\\UnTemplate.h");
  }

  static fs::path* root_;
};

fs::path* ScanCliTest::root_ = nullptr;

// Each line of `out` parsed; `expected` objects compared member by member, the problems
// by the words each must contain. Every line has the nine members of the first release, the
// four the release catalogue brought, "ruledOut", "verdict", "archive", "dateFits" and
// "server" (null: no server's configuration given), and nothing else.
void ExpectJsonLines(const std::string& out, const std::vector<Json>& expected,
                     const std::vector<std::vector<std::string>>& problems) {
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), expected.size()) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const Json line = Json::parse(lines[i]);
    ASSERT_EQ(line.size(), 18u);
    EXPECT_EQ(line.at("archive"), nullptr);  // on disk
    EXPECT_EQ(line.at("server"), nullptr);
    EXPECT_TRUE(line.at("dateFits").is_array());
    for (const char* member : {"releases", "ruledOut", "folderClaim", "fileCiphers", "libraries",
                               "verdict"}) {
      EXPECT_TRUE(line.contains(member)) << member;
    }
    for (const auto& [name, value] : expected[i].items()) EXPECT_EQ(line.at(name), value) << name;
    ASSERT_TRUE(line.at("problems").is_array());
    ASSERT_EQ(line.at("problems").size(), problems[i].size()) << line.at("problems");
    for (std::size_t p = 0; p < problems[i].size(); ++p) {
      EXPECT_NE(line.at("problems")[p].get<std::string>().find(problems[i][p]), std::string::npos);
    }
  }
}

TEST_F(ScanCliTest, JsonForFilesFoldersAndArchives) {
  const Json archiveA = Client("archive/a_upper", "ENGINE.DLL", "CORE.DLL", "87", 87, 2147483648u,
                               "2038-01-19T03:14:08Z", "C:\\a\\UnTemplate.h");
  const Json archiveB =
      Client("archive/b_lower/system", "engine.dll", "core.dll", "label", nullptr, 4294967295u,
             "2106-02-07T06:28:15Z", "C:\\b\\UnTemplate.h");
  Json archiveC = Worked("archive/c/nested/deeper/system");
  archiveC["core"] = nullptr;
  archiveC["buildPath"] = nullptr;
  // The Latin-1 byte of the folder's name is not UTF-8: it arrives as U+FFFD.
  Json archiveD = Worked("archive/d_caf\xE9");
  for (const char* member : {"folder", "engine", "core"}) {
    std::string text = archiveD[member];
    text.replace(text.find('\xE9'), 1, "\xEF\xBF\xBD");
    archiveD[member] = text;
  }
  Json broken = Client("broken/system", "Engine.dll", "Core.dll", nullptr, nullptr, nullptr,
                       nullptr, "D:\\work\\src\\Inc\\UnTemplate.h");
  const std::vector<Json> archive{archiveA, archiveB, archiveC, archiveD};
  const std::vector<std::vector<std::string>> archiveProblems{
      {}, {"no usable version"}, {"no Core.dll"}, {}};

  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<Json> clients;
    std::vector<std::vector<std::string>> problems;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows{
      {"client root", {At("worked")}, 0, {Worked("worked/system")}, {{}}, {}},
      {"system folder", {At("worked/system")}, 0, {Worked("worked/system")}, {{}}, {}},
      {"engine file, core beside it in another case",
       {At("archive/b_lower/system/engine.dll")}, 1, {archiveB}, {{"no usable version"}}, {}},
      {"archive in path order, link not followed", {At("archive")}, 1, archive, archiveProblems,
       {}},
      {"paths in the order given", {At("broken"), At("worked")}, 1,
       {broken, Worked("worked/system")}, {{"Engine.dll"}, {}}, {}},
      {"missing path: the others still reported", {At("worked"), At("absent")}, 2,
       {Worked("worked/system")}, {{}}, {"absent: no such file or folder"}},
      {"folder without a client", {At("nothing")}, 2, {}, {}, {"nothing: no client"}},
      // The run ends with the most serious outcome of any part, whatever came after it.
      {"a missing path stays the run's end after a client's problem", {At("absent"), At("broken")},
       2, {broken}, {{"Engine.dll"}}, {"absent: no such file or folder"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ScanRun run = Scan(args);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    ExpectJsonLines(run.out, row.clients, row.problems);
    ExpectErrorLines(run.err, row.errors);
  }
}

// A pipe named like a library is that client's problem: the scan never waits on it, and
// every other client is reported.
TEST_F(ScanCliTest, PipesNamedLikeLibrariesAreProblemsNotHangs) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
  WriteAll(*root_ / "fifo/a/Core.dll", core);
  ASSERT_EQ(mkfifo((*root_ / "fifo/a/Engine.dll").c_str(), 0644), 0);
  WriteAll(*root_ / "fifo/b/Engine.dll", engine);
  ASSERT_EQ(mkfifo((*root_ / "fifo/b/Core.dll").c_str(), 0644), 0);
  WriteAll(*root_ / "fifo/c/Engine.dll", engine);
  WriteAll(*root_ / "fifo/c/Core.dll", core);
  const Json pipeEngine = Client("fifo/a", "Engine.dll", "Core.dll", nullptr, nullptr, nullptr,
                                 nullptr, "D:\\work\\src\\Inc\\UnTemplate.h");
  Json pipeCore = Worked("fifo/b");
  pipeCore["buildPath"] = nullptr;
  const ScanRun run = Scan({"--json", At("fifo")});
  EXPECT_EQ(run.exitCode, 1);
  ExpectJsonLines(run.out, {pipeEngine, pipeCore, Worked("fifo/c")},
                  {{"Engine.dll is not a regular file"}, {"Core.dll is not a regular file"}, {}});
  EXPECT_EQ(run.err, "");
}

// A 4 KiB library whose headers claim a 4 GiB image and a debug directory of 1.7 GB in
// the zeros of its one section, as engine and as core: the scan ends with what the file
// holds and says what it lacks.
TEST_F(ScanCliTest, ALibraryThatClaimsGigabytesIsScannedForWhatItHolds) {
  const Bytes claiming = ClaimingLibrary();
  WriteAll(*root_ / "claiming/Engine.dll", claiming);
  WriteAll(*root_ / "claiming/Core.dll", claiming);
  const ScanRun json = Scan({"--json", At("claiming")});
  EXPECT_EQ(json.exitCode, 1) << json.err;
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 1u) << json.out;
  const Json line = Json::parse(lines[0]);
  EXPECT_EQ(line.at("protocolText"), nullptr);
  EXPECT_EQ(line.at("protocolVersion"), nullptr);
  EXPECT_EQ(line.at("buildTimestamp"), 1400000000);
  EXPECT_EQ(line.at("buildPath"), nullptr);
  const std::string problems = line.at("problems").dump();
  EXPECT_NE(problems.find("Engine.dll"), std::string::npos) << problems;

  const ScanRun human = Scan({At("claiming")});
  EXPECT_EQ(human.exitCode, 1) << human.err;
  EXPECT_NE(human.out.find("Engine.dll"), std::string::npos) << human.out;
}

TEST_F(ScanCliTest, OutputOrderDoesNotDependOnJobs) {
  const ScanRun one = Scan({"--json", "-j", "1", At("archive"), At("worked")});
  const ScanRun many = Scan({"--json", "--jobs", "16", At("archive"), At("worked")});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(Lines(one.out).size(), 5u);
  EXPECT_EQ(one.out, many.out);
}

// The search goes on while the clients it found are scanned, and what it meets on the way
// comes out in its place among the results: standard error and standard output, taken
// together, read in the order of the PATHs, whatever the jobs.
TEST_F(ScanCliTest, WhatTheSearchMeetsComesOutInItsPlace) {
  const std::vector<std::string> bothOutputs = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  const std::string upper = Json::parse(
      Scan({"--json", At("archive/a_upper")}).out).dump();  // the line as the scanner prints it
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const ScanRun json = Scan({"--json", "-j", jobs, At("worked"), At("nothing"), At("absent"),
                               At("archive/a_upper")},
                              bothOutputs);
    EXPECT_EQ(json.exitCode, 2);
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 4u) << json.out;
    EXPECT_EQ(Json::parse(lines[0]).at("folder"), At("worked/system"));
    EXPECT_EQ(lines[1], "l2buildinfo-scan: " + At("nothing") + ": no client in it (no Engine.dll)");
    EXPECT_EQ(lines[2], "l2buildinfo-scan: " + At("absent") + ": no such file or folder");
    EXPECT_EQ(Json::parse(lines[3]).dump(), upper);
    // For people: the first block has no blank line above it, though a line came first.
    const ScanRun human = Scan({"-j", jobs, At("nothing"), At("worked")}, bothOutputs);
    EXPECT_EQ(human.exitCode, 2);
    EXPECT_EQ(human.out.rfind("l2buildinfo-scan: " + At("nothing") + ": no client in it", 0), 0u)
        << human.out;
    EXPECT_NE(human.out.find("(no Engine.dll)\n" + At("worked/system") + "\n"), std::string::npos)
        << human.out;
  }
}

TEST_F(ScanCliTest, ALargeArchiveComesOutWholeAndInOrder) {
  // More clients than one batch of scans, each a different version, so that a client
  // reported out of place or twice shows.
  const Bytes core = SampleCore("C:\\big\\UnTemplate.h");
  const int count = 600;
  char name[32];
  for (int c = 0; c < count; ++c) {
    std::snprintf(name, sizeof name, "big/c%03d/system", c);
    WriteAll(*root_ / name / "Engine.dll", SampleEngine("v" + std::to_string(c + 1), 1400000000));
    WriteAll(*root_ / name / "Core.dll", core);
  }
  const ScanRun one = Scan({"--json", "-j", "1", At("big")});
  const ScanRun many = Scan({"--json", "-j", "16", At("big")});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.out, many.out);
  const std::vector<std::string> lines = Lines(many.out);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
  for (int c = 0; c < count; ++c) {
    const Json line = Json::parse(lines[static_cast<std::size_t>(c)]);
    std::snprintf(name, sizeof name, "big/c%03d/system", c);
    EXPECT_EQ(line.at("folder"), At(name));
    EXPECT_EQ(line.at("protocolVersion"), c + 1);
  }
}

// The blocks for people with the lines about releases taken out (the release, candidates and
// how each matched, what was ruled out, the hint of what the date fits, the next steps): which
// release the built-in catalogue names is the catalogue's to say (the release tests hold it to
// a catalogue of their own).
// Each block's first line under the folder must be a release line.
std::string WithoutReleaseLines(const std::string& out) {
  std::string rest;
  bool underFolder = false;
  for (const std::string& line : Lines(out)) {
    if (underFolder) {
      EXPECT_EQ(line.rfind("  release        ", 0), 0u) << line;
    }
    underFolder = !line.empty() && line[0] != ' ';
    bool aboutReleases = line.rfind("                 ", 0) == 0;  // under a release line
    for (const char* label : {"  release ", "  candidate ", "  ruled out ", "  hint ", "  next "}) {
      aboutReleases = aboutReleases || line.rfind(label, 0) == 0;
    }
    if (!aboutReleases) rest += line + "\n";
  }
  return rest;
}

TEST_F(ScanCliTest, HumanBlocks) {
  const ScanRun run = Scan({At("worked"), At("archive/c")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(WithoutReleaseLines(run.out),
            At("worked/system") + "\n"
            "  protocol       152\n"
            "  protocol text  \"Protocol 152\"\n"
            "  built          2014-05-13T16:53:20Z  (time stamp 1400000000)\n"
            "  build path     D:\\work\\src\\Inc\\UnTemplate.h\n"
            "\n" +
            At("archive/c/nested/deeper/system") + "\n"
            "  protocol       152\n"
            "  protocol text  \"Protocol 152\"\n"
            "  built          2014-05-13T16:53:20Z  (time stamp 1400000000)\n"
            "  build path     none  (no Core.dll beside Engine.dll)\n"
            "  problem        no Core.dll beside Engine.dll\n");
  // Digits alone are not repeated; a broken engine shows what is unknown and why.
  const ScanRun digits = Scan({At("archive/a_upper"), At("broken")});
  EXPECT_NE(digits.out.find("  protocol       87\n  built"), std::string::npos) << digits.out;
  EXPECT_NE(digits.out.find("  protocol       none  (Engine.dll: no MZ signature: not a Windows "
                            "library)\n  built          unknown  (Engine.dll:"),
            std::string::npos)
      << digits.out;
  EXPECT_NE(digits.out.find("  problem        Engine.dll"), std::string::npos);
  // Controls from a library are shown, never sent to the terminal; other bytes are Latin-1.
  const ScanRun escapes = Scan({At("escapes")});
  EXPECT_NE(escapes.out.find("  protocol text  \"\\x1B[2J7\\x9B\xC3\xA9\"\n"),
            std::string::npos)
      << escapes.out;
  const ScanRun json = Scan({"--json", At("escapes")});
  EXPECT_EQ(Json::parse(json.out).at("protocolText"), "\x1B[2J7\xC2\x9B\xC3\xA9");
}

TEST_F(ScanCliTest, InfoTxtToStandardOutput) {
  // An engine whose PrepareLoad is another library's: the loader would follow it.
  PeBuilder forwarding;
  forwarding.timestamp = 1400000000;
  forwarding.AddSection(".text", kScnText, Bytes(64, 0x90));  // nop
  forwarding.AddForwarder(kTestPrepareLoad, "Other.PrepareLoad");
  WriteAll(*root_ / "forwarded/Engine.dll", forwarding.Build());
  WriteAll(*root_ / "forwarded/Core.dll", SampleCore("C:\\f\\UnTemplate.h"));
  struct Row {
    const char* name;
    std::string path;
    int exitCode;
    std::string out;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows{
      {"worked example", At("worked"), 0, kWorkedInfoTxt, {}},
      {"no core: three lines", At("archive/c"), 1,
       "D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE=\"2014-05-13 04:53:20\"\r\n",
       {"no Core.dll beside Engine.dll"}},
      {"no usable version: D2AZ=0", At("archive/b_lower"), 1,
       "D2AZ=0\r\nBUILD_TS=4294967295\r\nBUILD_DATE=\"2106-02-07 06:28:15\"\r\n"
       "STR_REF=\"C:\\b\\UnTemplate.h\"\r\n",
       {"no usable version"}},
      {"malformed engine: no report", At("broken"), 1, "", {"Engine.dll", "no info.txt"}},
      {"forwarded export: the report cannot be known", At("forwarded"), 1, "",
       {"forwards its FL2ReplayManager::PrepareLoad export to Other.PrepareLoad: its code is in "
        "another library",
        "Engine.dll: no info.txt: what l2buildinfo.exe writes for this engine cannot be known "
        "from these files"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan({"--info-txt", "-", row.path});
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.out, row.out);
    ExpectErrorLines(run.err, row.errors);
  }
}

TEST_F(ScanCliTest, InfoTxtReplacesAFileWhole) {
  const fs::path target = *root_ / "out/report/info.txt";
  WriteAll(target, std::string(300, '0') + "\r\n");
  const ScanRun run = Scan({"--info-txt", target.string(), At("worked/system/Engine.dll")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadAll(target), kWorkedInfoTxt);
  // Through a link: the file it leads to is replaced, the link stays a link.
  const fs::path link = *root_ / "out/link_to_report";
  fs::create_symlink(target, link);
  WriteAll(target, std::string("old"));
  const ScanRun linked = Scan({"--info-txt", link.string(), At("worked")});
  EXPECT_EQ(linked.exitCode, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(target), kWorkedInfoTxt);
  fs::remove(link);
  // Nothing is left beside it; a client without a report leaves the file as it was.
  const ScanRun none = Scan({"--info-txt", target.string(), At("broken")});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(ReadAll(target), kWorkedInfoTxt);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"info.txt"});
}

TEST_F(ScanCliTest, InfoTxtThatCannotBeWritten) {
  // A folder in the target's place, a named pipe (renaming over it would replace it, as
  // it would /dev/stdout), and a target in a folder that does not exist.
  const fs::path folder = *root_ / "out/folder_report";
  fs::create_directories(folder / "keep");
  const fs::path pipe = *root_ / "out/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  for (const fs::path& target : {folder, pipe, *root_ / "out/absent/info.txt"}) {
    SCOPED_TRACE(target);
    const ScanRun run = Scan({"--info-txt", target.string(), At("worked")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    ExpectErrorLines(run.err, {target.string() + ": "});
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*root_ / "out")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(fs::is_directory(folder / "keep"));
  EXPECT_TRUE(fs::is_fifo(pipe));
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(ScanCliTest, UsageErrors) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  };
  // Each names the option (or what the user typed) and says what it takes.
  const std::vector<Row> rows{
      {"unknown option", {"--bogus", At("worked")}, "--bogus: not an option of l2buildinfo-scan"},
      {"no jobs", {"-j", "0", At("worked")}, "-j 0: not a number of jobs from 1 to 1024"},
      {"jobs not a number", {"-j", "many", At("worked")},
       "-j many: not a number of jobs from 1 to 1024"},
      {"too many jobs", {"-j", "99999999999", At("worked")},
       "-j 99999999999: not a number of jobs from 1 to 1024"},
      {"jobs missing", {"-j"}, "--jobs: needs a number of jobs from 1 to 1024"},
      {"a catalogue missing", {"--catalogue"}, "--catalogue: needs a FILE"},
      {"--json with --info-txt", {"--json", "--info-txt", "-", At("worked")},
       "--json and --info-txt cannot be used together"},
      {"--draft-entry with --json", {"--draft-entry", "--json", At("worked")},
       "--draft-entry and --json cannot be used together"},
      {"--info-txt with several clients", {"--info-txt", "-", At("archive")}, "exactly one client"},
      {"--info-txt with two paths", {"--info-txt", "-", At("worked"), At("broken")},
       "exactly one client"},
      {"--info-txt with a missing path", {"--info-txt", "-", At("absent")}, "absent"},
      {"--info-txt to no name", {"--info-txt", "", At("worked")},
       "--info-txt: needs a FILE, or - for standard output"},
      {"--info-txt without its FILE", {"--info-txt"},
       "--info-txt: needs a FILE, or - for standard output"},
      {"--protocol with a ';'", {"--protocol", "152;273"},
       "--protocol: \"152;273\" is not a protocol number from 0 to 2147483647"},
      {"--protocol with nothing", {"--protocol", ""}, "--protocol: no protocol number given"},
      {"--protocol too large", {"--protocol", "2147483648"},
       "--protocol: \"2147483648\" is not a protocol number"},
      {"--protocol without its numbers", {"--protocol"},
       "--protocol: needs protocol numbers, as 273 or 152,273"},
      {"--protocol with a PATH", {"--protocol", "152", At("worked")}, "--protocol takes no PATH"},
      {"--protocol with --list-releases", {"--protocol", "152", "--list-releases"},
       "--list-releases, --check-catalogue and --protocol cannot be used together"},
      {"--protocol with --server", {"--protocol", "152", "--server", At("absent.ini")},
       "--protocol and --server cannot be used together"},
      {"--server without its FILE", {"--server"}, "--server: needs a FILE"},
      {"--draft-entry with --info-txt", {"--draft-entry", "--info-txt", "-", At("worked")},
       "--draft-entry and --info-txt cannot be used together"},
      {"--check-catalogue with a PATH", {At("worked"), "--check-catalogue", At("a.toml")},
       "--check-catalogue takes no PATH"},
      {"--check-catalogue with --server",
       {"--check-catalogue", At("a.toml"), "--server", At("absent.ini")},
       "--check-catalogue and --server cannot be used together"},
      // Output formats that clash are said before what a catalogue command refuses.
      {"--list-releases with --json and --info-txt", {"--list-releases", "--json", "--info-txt", "-"},
       "--json and --info-txt cannot be used together"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan(row.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ExpectErrorLines(run.err, {row.error});
  }
}

// What a PATH may be, as people expect from tools like ripgrep and fd: none searches the
// current folder; a Core.dll names the client whose engine lies beside it; a file that is not
// a Windows library is one line, not a block of unknowns.
TEST_F(ScanCliTest, WhatAPathMayBe) {
  WriteAll(At("lonely/Core.dll"), SampleCore("D:\\work\\src\\Inc\\UnTemplate.h"));
  WriteAll(At("cased/system/engine.dll"), SampleEngine("Protocol 152", 1400000000));
  WriteAll(At("cased/system/CORE.DLL"), SampleCore("D:\\work\\src\\Inc\\UnTemplate.h"));
  ScanSetting inWorked;
  inWorked.folder = At("worked");
  const ScanRun here = RunScan({"--json"}, At("out/stdout"), At("out/stderr"), inWorked);
  EXPECT_EQ(here.exitCode, 0) << here.err;
  EXPECT_EQ(Json::parse(here.out).at("folder"), "./system");

  const ScanRun fromCore = Scan({"--json", At("worked/system/Core.dll")});
  const ScanRun fromEngine = Scan({"--json", At("worked/system/Engine.dll")});
  EXPECT_EQ(fromCore.exitCode, 0) << fromCore.err;
  EXPECT_EQ(fromCore.out, fromEngine.out);
  // The core named, in the case it was named; the engine found beside it in any case.
  const Json cased = Json::parse(Scan({"--json", At("cased/system/CORE.DLL")}).out);
  EXPECT_EQ(cased.at("engine"), At("cased/system/engine.dll"));
  EXPECT_EQ(cased.at("core"), At("cased/system/CORE.DLL"));

  struct Row {
    const char* name;
    std::string path;
    int exitCode;
    std::string error;
  };
  const std::vector<Row> rows{
      {"a core alone", At("lonely/Core.dll"), 2, At("lonely/Core.dll") + ": no Engine.dll beside it"},
      // A file that holds no client exits as a folder without one does, saying what it is.
      {"a text file", At("nothing/readme.txt"), 2,
       At("nothing/readme.txt") + ": not an archive or library this program reads: it begins "},
      {"an engine that is not a library", At("broken/system/Engine.dll"), 2,
       At("broken/system/Engine.dll") + ": not an archive or library this program reads: it begins "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool json : {false, true}) {
      const ScanRun run = json ? Scan({"--json", row.path}) : Scan({row.path});
      EXPECT_EQ(run.exitCode, row.exitCode);
      EXPECT_EQ(run.out, "");
      ExpectErrorLines(run.err, {row.error});
    }
  }
}

// On a terminal, a run of several clients ends with how they went; never in a pipe.
TEST_F(ScanCliTest, ARunOfSeveralClientsEndsWithACountOnATerminal) {
  // Protocol 152 by number alone is a release of this test's own, whatever the date.
  WriteAll(At("count.toml"), std::string("[[release]]\nline = \"Test\"\nname = \"152\"\n"
                                         "protocols = [152]\nconfidence = \"low\"\n"
                                         "sources = [\"https://example.org/\"]\n"));
  // What a terminal shows of a run over `paths`, and its exit status.
  const auto onTerminal = [&](const std::vector<std::string>& paths, int* exitStatus) {
    std::string command =
        std::string("'") + L2BI_SCAN_EXE + "' --catalogue '" + At("count.toml") + "'";
    for (const std::string& path : paths) command += " '" + path + "'";
    const std::string terminal = "script -q -e -c \"" + command + " > /dev/null\" /dev/null";
    FILE* pipe = popen(terminal.c_str(), "r");
    std::string shown;
    if (pipe == nullptr) return shown;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      shown.append(buffer, got);
    }
    const int status = pclose(pipe);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shown;
  };
  // The worked client twice (d_café holds its libraries); a_upper's date fits no release of
  // its number; b_lower has no version and c no core.
  int status = -1;
  std::string shown = onTerminal({At("archive"), At("worked")}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(shown.find("5 clients read; 2 of them have problems.\r\n"), std::string::npos)
      << shown;
  // An archive cut short after its first entry's signature is counted apart from the clients.
  std::string cut("PK\x03\x04", 4);  // a zip's local file header, and nothing of its fields
  cut.resize(40, '\0');
  WriteAll(At("cut.zip"), cut);
  status = -1;
  shown = onTerminal({At("cut.zip"), At("archive")}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(shown.find("4 clients read; 2 of them have problems. 1 archive has problems of its "
                       "own.\r\n"),
            std::string::npos)
      << shown;
  const ScanRun piped = Scan({At("archive"), At("worked")});
  EXPECT_EQ(piped.err.find("clients read"), std::string::npos) << piped.err;
}

TEST_F(ScanCliTest, HelpAndVersion) {
  const ScanRun help = Scan({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: l2buildinfo-scan"), std::string::npos);
  EXPECT_NE(help.out.find("--info-txt"), std::string::npos);
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
  // The version names the catalogue built in: how many releases, and of when.
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    const ScanRun version = Scan({flag});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "l2buildinfo-scan " L2BI_VERSION "\nbuilt-in catalogue: " +
                               std::to_string(BuiltInReleases().size()) + " releases, " +
                               BuiltInCatalogueDate() + "\n");
  }
}

// Whatever cannot be read is a line on standard error and exit code 1, and the search goes
// on: a folder no one may read, one that may be entered but not listed, one that may be
// listed but not entered, and a PATH that exists but cannot be read. An engine given as a
// file in a folder that cannot be listed still finds Core.dll by its exact name. Root reads
// every folder whatever its mode, so as root the scanner runs without that power.
TEST_F(ScanCliTest, WhatCannotBeReadIsReportedAndTheSearchGoesOn) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
  WriteAll(*root_ / "perm/fine/system/Engine.dll", engine);
  WriteAll(*root_ / "perm/fine/system/Core.dll", core);
  WriteAll(*root_ / "perm/none/Engine.dll", engine);
  WriteAll(*root_ / "perm/enteronly/Engine.dll", engine);
  WriteAll(*root_ / "perm/enteronly/Core.dll", core);
  WriteAll(*root_ / "perm/enteronly_case/Engine.dll", engine);
  WriteAll(*root_ / "perm/enteronly_case/core.dll", core);
  WriteAll(*root_ / "perm/listonly/system/Engine.dll", engine);
  fs::permissions(*root_ / "perm/none", fs::perms::none);
  for (const char* folder : {"perm/enteronly", "perm/enteronly_case"}) {
    fs::permissions(*root_ / folder,
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  }
  fs::permissions(*root_ / "perm/listonly",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::vector<std::string> prefix;
  if (!Unprivileged(At("perm/none"), &prefix)) {
    GTEST_SKIP() << "cannot drop root's power to read any folder here";
  }
  Json noCore = Worked("perm/enteronly_case");
  noCore["core"] = nullptr;
  noCore["buildPath"] = nullptr;

  struct Row {
    const char* name;
    std::string path;
    int exitCode;
    std::vector<Json> clients;
    std::vector<std::vector<std::string>> problems;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows{
      {"a tree with every kind of unreadable folder", At("perm"), 1,
       {Worked("perm/fine/system")}, {{}},
       {At("perm/enteronly") + ": cannot be read: Permission denied",
        At("perm/enteronly_case") + ": cannot be read: Permission denied",
        At("perm/listonly/system") + ": cannot be",
        At("perm/none") + ": cannot be read: Permission denied"}},
      {"a folder no one may read", At("perm/none"), 1, {}, {},
       {At("perm/none") + ": cannot be read: Permission denied"}},
      {"a file in a folder no one may enter", At("perm/none/Engine.dll"), 1, {}, {},
       {At("perm/none/Engine.dll") + ": cannot be read: Permission denied"}},
      // Its libraries are read; the heads of the files beside them cannot be, and it says so.
      {"an engine beside Core.dll in a folder that cannot be listed",
       At("perm/enteronly/Engine.dll"), 1, {Worked("perm/enteronly")},
       {{"file cipher: " + At("perm/enteronly") + ": cannot be read: Permission denied"}}, {}},
      {"an engine beside core.dll in a folder that cannot be listed",
       At("perm/enteronly_case/Engine.dll"), 1, {noCore},
       {{"no Core.dll beside Engine.dll",
         "file cipher: " + At("perm/enteronly_case") + ": cannot be read: Permission denied",
         "the folder cannot be listed (Permission denied), so a Core.dll named in another case "
         "would not be seen"}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan({"--json", row.path}, prefix);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    ExpectJsonLines(run.out, row.clients, row.problems);
    ExpectErrorLines(run.err, row.errors);
    for (const std::string& line : Lines(run.err)) {
      EXPECT_NE(line.find("Permission denied"), std::string::npos) << line;
    }
  }
  // --info-txt says the same, and writes nothing.
  const ScanRun report = Scan({"--info-txt", "-", At("perm/none")}, prefix);
  EXPECT_EQ(report.exitCode, 1);
  EXPECT_EQ(report.out, "");
  ExpectErrorLines(report.err, {At("perm/none") + ": cannot be read: Permission denied"});
}

// Folders made and filled relative to open folders, the only way to go deeper than a path
// the system takes.
int MakeFolderAt(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void WriteAt(int folder, const std::string& name, const Bytes& bytes) {
  const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Moves every folder below `top` up to be an entry of `top` itself, so that no path under
// it is long and std::filesystem can remove it.
void Flatten(const fs::path& top) {
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) return;
  const auto subfolders = [](int folder) {
    std::vector<std::string> names;
    DIR* listing = fdopendir(dup(folder));
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      struct stat own {};
      if (name != "." && name != ".." &&
          fstatat(folder, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(own.st_mode)) {
        names.push_back(name);
      }
    }
    closedir(listing);
    return names;
  };
  std::vector<std::string> pending = subfolders(topFd);
  int moved = 0;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    const int folder = openat(topFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) continue;
    for (const std::string& sub : subfolders(folder)) {
      const std::string flat = "~flat" + std::to_string(moved++);
      if (renameat(folder, sub.c_str(), topFd, flat.c_str()) == 0) pending.push_back(flat);
    }
    close(folder);
  }
  close(topFd);
}

// Clients deeper than the longest path the system opens are found and reported on standard
// error, never dropped; clients above them, and beside them after the walk has come back up,
// are read as usual. The walk keeps only a couple of folders open however deep it goes, so
// it runs with a handful of file descriptors.
TEST_F(ScanCliTest, ClientsDeeperThanPathMaxAreReportedNeverDropped) {
  const fs::path top = *root_ / "deep";
  struct Cleanup {
    fs::path top;
    ~Cleanup() {
      Flatten(top);
      std::error_code ec;
      fs::remove_all(top, ec);
    }
  } cleanup{top};
  fs::create_directories(top);
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");

  // "long": 24 names of 200 bytes; "many": 2500 folders named "d".
  struct Chain {
    std::string name;
    std::vector<std::string> folders;
    std::size_t middle;  // where a client sits with a path the system still takes
  };
  std::vector<Chain> chains{{"long", {}, 10}, {"many", {}, 1000}};
  for (int i = 0; i < 24; ++i) {
    chains[0].folders.push_back(std::string(200, static_cast<char>('a' + i)));
  }
  chains[1].folders.assign(2500, "d");
  std::vector<Json> found;
  std::vector<std::string> tooDeep;
  const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(topFd, 0);
  for (const Chain& chain : chains) {
    int folder = MakeFolderAt(topFd, chain.name);
    std::string relative = "deep/" + chain.name;
    for (std::size_t level = 0; level < chain.folders.size(); ++level) {
      const int next = MakeFolderAt(folder, chain.folders[level]);
      close(folder);
      ASSERT_GE(next, 0) << level;
      folder = next;
      relative += "/" + chain.folders[level];
      if (level + 1 == chain.middle) {
        WriteAt(folder, "Engine.dll", engine);
        WriteAt(folder, "Core.dll", core);
        found.push_back(Worked(relative));
      }
    }
    WriteAt(folder, "Engine.dll", engine);
    WriteAt(folder, "Core.dll", core);
    close(folder);
    tooDeep.push_back(At(relative + "/Engine.dll"));
    ASSERT_GE(tooDeep.back().size(), static_cast<std::size_t>(PATH_MAX));
  }
  close(topFd);
  WriteAll(top / "zz/system/Engine.dll", engine);
  WriteAll(top / "zz/system/Core.dll", core);
  found.push_back(Worked("deep/zz/system"));

  const ScanRun run = Scan({"--json", "-j", "1", top.string()}, {"prlimit", "--nofile=16", "--"});
  EXPECT_EQ(run.exitCode, 1);
  ExpectJsonLines(run.out, found, {{}, {}, {}});
  const std::string tooLong = ": cannot be opened: its path is longer than the system allows";
  ExpectErrorLines(run.err, {tooDeep[0] + tooLong, tooDeep[1] + tooLong});
}

// --info-txt never replaces a library the scan reads, whatever name leads to it: nothing is
// written, nothing is left beside it, and it is a usage error.
TEST_F(ScanCliTest, InfoTxtNeverReplacesALibrary) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
  const fs::path system = *root_ / "victim/system";
  WriteAll(system / "Engine.dll", engine);
  WriteAll(system / "Core.dll", core);
  const fs::path links = *root_ / "victim_links";
  fs::create_directories(links);
  fs::create_symlink(system / "Core.dll", links / "core_link");
  fs::create_hard_link(system / "Engine.dll", links / "engine_hard_link");
  struct Row {
    const char* name;
    std::string target;
  };
  const std::vector<Row> rows{
      {"the engine itself", (system / "Engine.dll").string()},
      {"a link to the core", (links / "core_link").string()},
      {"a hard link to the engine", (links / "engine_hard_link").string()},
      {"the engine by a roundabout path", (system / "../system/./Engine.dll").string()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan({"--info-txt", row.target, At("victim")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ExpectErrorLines(run.err, {row.target + ": is the client's library "});
    EXPECT_EQ(ReadAll(system / "Engine.dll"), std::string(engine.begin(), engine.end()));
    EXPECT_EQ(ReadAll(system / "Core.dll"), std::string(core.begin(), core.end()));
  }
  EXPECT_TRUE(fs::is_symlink(links / "core_link"));
  for (const fs::path& folder : {system, links}) {
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
      ++entries;
    }
    EXPECT_EQ(entries, 2u);
  }
}

// A replaced report keeps its permission bits (and, replaced by root, its owner); a new
// one gets what the umask leaves of 0666.
TEST_F(ScanCliTest, InfoTxtKeepsTheReportsPermissions) {
  struct Row {
    const char* name;
    int existingMode;  // -1: no file there yet
    mode_t umaskDuringRun;
    int expectedMode;
  };
  const std::vector<Row> rows{
      {"a private report stays private", 0600, 022, 0600},
      {"a report readable by its group stays so", 0640, 077, 0640},
      {"odd bits stay as they were", 0751, 022, 0751},
      {"a new report: 0666 less the umask", -1, 027, 0640},
  };
  const bool root = geteuid() == 0;
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path target = *root_ / ("out/modes/report" + std::to_string(number++) + ".txt");
    fs::create_directories(target.parent_path());
    if (row.existingMode >= 0) {
      WriteAll(target, std::string("old report\r\n"));
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(row.existingMode)), 0);
      // Replaced by root, a user's report is still the user's.
      if (root) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
      }
    }
    const mode_t previous = umask(row.umaskDuringRun);
    const ScanRun run = Scan({"--info-txt", target.string(), At("worked")});
    umask(previous);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(target), kWorkedInfoTxt);
    struct stat now {};
    ASSERT_EQ(stat(target.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, static_cast<mode_t>(row.expectedMode));
    if (root && row.existingMode >= 0) {
      EXPECT_EQ(now.st_uid, 65534u);
      EXPECT_EQ(now.st_gid, 65534u);
    }
  }
}

// The first write to standard output that fails ends the run at once, with the system's
// reason on standard error and exit code 1, whatever was being written. The stop is
// watched from outside: with one job, the scan opens files of the first client and of no
// other.
TEST_F(ScanCliTest, AFullStandardOutputEndsTheRunAtOnce) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const int clients = 20;
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  for (int c = 0; c < clients; ++c) {
    const fs::path folder = *root_ / ("stop/c" + std::to_string(100 + c));
    WriteAll(folder / "Engine.dll", engine);
    ASSERT_GE(inotify_add_watch(watcher, folder.c_str(), IN_OPEN), 0);
  }
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int clientsOpened;  // of the watched ones; -1 where it is not told
  };
  const std::vector<Row> rows{
      {"JSON lines", {"--json", "-j", "1", At("stop")}, 1},
      {"blocks for people", {"-j", "1", At("stop")}, 1},
      {"the report", {"--info-txt", "-", At("worked")}, -1},
      {"help", {"--help"}, 0},
      {"the version", {"--version"}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    alignas(inotify_event) char events[64 * 1024];
    while (read(watcher, events, sizeof events) > 0) {
    }
    const ScanRun run = Scan(row.args, {}, full);
    EXPECT_EQ(run.exitCode, 1);
    ExpectErrorLines(run.err, {"standard output: cannot be written: No space left on device"});
    std::set<int> opened;  // the watches of folders in which a file was opened
    for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;) {
      for (char* at = events; at < events + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && (event->mask & IN_ISDIR) == 0) opened.insert(event->wd);
        at += sizeof(inotify_event) + event->len;
      }
    }
    if (row.clientsOpened >= 0) {
      EXPECT_EQ(opened.size(), static_cast<std::size_t>(row.clientsOpened));
    }
  }
  close(full);
  close(watcher);
  // A reader that has gone away ends the scanner quietly by SIGPIPE, as any tool in a pipe.
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  const ScanRun piped = Scan({"--json", At("worked")}, {}, ends[1]);
  close(ends[1]);
  EXPECT_EQ(piped.exitCode, 128 + SIGPIPE);
  EXPECT_EQ(piped.err, "");
}

// Every message on standard error is one line, with the control characters of paths and
// texts escaped, as the output for people shows them.
TEST_F(ScanCliTest, ErrorsAreOneLineWithControlCharactersEscaped) {
  const std::string odd = "odd\x1B]0;pwned\x07\nname";
  const std::string shown = "odd\\x1B]0;pwned\\x07\\x0Aname";
  WriteAll(*root_ / odd / "Engine.dll", SampleEngine("Protocol 152", 1400000000));
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows{
      {"a missing path", {"--json", At("absent-" + odd)}, 2,
       {At("absent-" + shown) + ": no such file or folder"}},
      {"a client's problem", {"--info-txt", "-", At(odd)}, 1,
       {At(shown) + ": no Core.dll beside Engine.dll"}},
      {"a usage error", {"--json", "--" + odd, At("worked")}, 2, {"--" + shown}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan(row.args);
    EXPECT_EQ(run.exitCode, row.exitCode);
    ExpectErrorLines(run.err, row.errors);
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
    EXPECT_EQ(run.err.find('\x07'), std::string::npos);
  }
}

}  // namespace
}  // namespace l2bi
