// The real l2buildinfo-scan binary, run on folder trees of sample clients: exit code,
// standard output and standard error for each invocation. JSON is parsed, not compared as
// text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/pe_builder.h"

extern char** environ;

namespace l2bi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr char kWorkedInfoTxt[] =
    "D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE=\"2014-05-13 04:53:20\"\r\n"
    "STR_REF=\"D:\\work\\src\\Inc\\UnTemplate.h\"\r\n";

struct ScanRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  WriteAll(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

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
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::permissions(*root_ / "locked/inside", fs::perms::owner_all, ec);
    fs::remove_all(*root_, ec);
    delete root_;
  }

  static std::string At(const std::string& relative) { return (*root_ / relative).string(); }

  // Runs the scanner (behind `prefix`, a program that starts it) with `arguments`.
  static ScanRun Scan(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> all = prefix;
    all.push_back(L2BI_SCAN_EXE);
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out = At("out/stdout"), err = At("out/stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ScanRun run;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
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

// Standard error: exactly these lines, each the program's name and then one of `needles`.
void ExpectErrorLines(const std::string& err, const std::vector<std::string>& needles) {
  const std::vector<std::string> lines = Lines(err);
  ASSERT_EQ(lines.size(), needles.size()) << err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("l2buildinfo-scan: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(needles[i]), std::string::npos) << lines[i] << " lacks " << needles[i];
  }
}

// Each line of `out` parsed; `expected` objects compared member by member, the problems
// by the words each must contain.
void ExpectJsonLines(const std::string& out, const std::vector<Json>& expected,
                     const std::vector<std::vector<std::string>>& problems) {
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), expected.size()) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const Json line = Json::parse(lines[i]);
    ASSERT_EQ(line.size(), 9u);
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
      {"archive in path order, link not followed", {At("archive")}, 1, archive, archiveProblems, {}},
      {"paths in the order given", {At("broken"), At("worked")}, 1,
       {broken, Worked("worked/system")}, {{"Engine.dll"}, {}}, {}},
      {"missing path: the others still reported", {At("worked"), At("absent")}, 2,
       {Worked("worked/system")}, {{}}, {"absent: no such file or folder"}},
      {"folder without a client", {At("nothing")}, 2, {}, {}, {"nothing: no client"}},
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

TEST_F(ScanCliTest, OutputOrderDoesNotDependOnJobs) {
  const ScanRun one = Scan({"--json", "-j", "1", At("archive"), At("worked")});
  const ScanRun many = Scan({"--json", "--jobs", "16", At("archive"), At("worked")});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(Lines(one.out).size(), 5u);
  EXPECT_EQ(one.out, many.out);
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

TEST_F(ScanCliTest, HumanBlocks) {
  const ScanRun run = Scan({At("worked"), At("archive/c")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, At("worked/system") + "\n"
                     "  protocol    152  \"Protocol 152\"\n"
                     "  built       2014-05-13T16:53:20Z  (time stamp 1400000000)\n"
                     "  build path  D:\\work\\src\\Inc\\UnTemplate.h\n"
                     "\n" +
                     At("archive/c/nested/deeper/system") + "\n"
                     "  protocol    152  \"Protocol 152\"\n"
                     "  built       2014-05-13T16:53:20Z  (time stamp 1400000000)\n"
                     "  build path  none\n"
                     "  problem     no Core.dll beside Engine.dll\n");
  // Digits alone are not repeated; a broken engine shows what is unknown and why.
  const ScanRun digits = Scan({At("archive/a_upper"), At("broken")});
  EXPECT_NE(digits.out.find("  protocol    87\n"), std::string::npos) << digits.out;
  EXPECT_NE(digits.out.find("  protocol    none\n  built       unknown\n"), std::string::npos);
  EXPECT_NE(digits.out.find("  problem     Engine.dll"), std::string::npos);
  // Controls from a library are shown, never sent to the terminal; other bytes are Latin-1.
  const ScanRun escapes = Scan({At("escapes")});
  EXPECT_NE(escapes.out.find("  protocol    27  \"\\x1B[2J7\\x9B\xC3\xA9\"\n"), std::string::npos)
      << escapes.out;
  const ScanRun json = Scan({"--json", At("escapes")});
  EXPECT_EQ(Json::parse(json.out).at("protocolText"), "\x1B[2J7\xC2\x9B\xC3\xA9");
}

TEST_F(ScanCliTest, InfoTxtToStandardOutput) {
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
  const std::vector<Row> rows{
      {"no path", {}, "PATH is required"},
      {"unknown option", {"--bogus", At("worked")}, "--bogus"},
      {"no jobs", {"-j", "0", At("worked")}, "--jobs"},
      {"jobs not a number", {"-j", "many", At("worked")}, "many"},
      {"--json with --info-txt", {"--json", "--info-txt", "-", At("worked")}, "--info-txt"},
      {"--info-txt with several clients", {"--info-txt", "-", At("archive")}, "exactly one client"},
      {"--info-txt with two paths", {"--info-txt", "-", At("worked"), At("broken")},
       "exactly one client"},
      {"--info-txt with a missing path", {"--info-txt", "-", At("absent")}, "absent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScanRun run = Scan(row.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ExpectErrorLines(run.err, {row.error});
  }
}

TEST_F(ScanCliTest, HelpAndVersion) {
  const ScanRun help = Scan({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: l2buildinfo-scan"), std::string::npos);
  EXPECT_NE(help.out.find("--info-txt"), std::string::npos);
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
  const ScanRun version = Scan({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "l2buildinfo-scan " L2BI_VERSION "\n");
}

// A folder that cannot be read is reported, and the search goes on. Root reads every
// folder whatever its mode, so as root the scanner runs without that power.
TEST_F(ScanCliTest, UnreadableFolderIsReportedAndTheSearchGoesOn) {
  const fs::path locked = *root_ / "locked/inside";
  WriteAll(*root_ / "locked/fine/system/Engine.dll", SampleEngine("Protocol 152", 1400000000));
  WriteAll(*root_ / "locked/fine/system/Core.dll", SampleCore("D:\\work\\src\\Inc\\UnTemplate.h"));
  WriteAll(locked / "Engine.dll", SampleEngine("Protocol 152", 1400000000));
  fs::permissions(locked, fs::perms::none);
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    prefix = {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    const ScanRun probe = Scan({"--json", At("locked/inside")}, prefix);
    if (probe.exitCode != 2) {
      GTEST_SKIP() << "cannot drop root's power to read any folder here (" << probe.err << ")";
    }
  }
  const ScanRun run = Scan({"--json", At("locked")}, prefix);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(run.exitCode, 1);
  ExpectJsonLines(run.out, {Worked("locked/fine/system")}, {{}});
  ExpectErrorLines(run.err, {locked.string() + ": cannot be read: Permission denied"});
}

}  // namespace
}  // namespace l2bi
