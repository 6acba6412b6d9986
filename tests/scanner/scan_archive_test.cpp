// The real l2buildinfo-scan reading clients inside archives made here from sample libraries:
// the same facts as from the unpacked folder in every format, several clients in one archive,
// archives in a folder with and without -z, multi-volume sets, and each kind of bad archive as
// a problem of its own while every other client is reported.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scanner/archives_made.h"
#include "scanner/scan_run.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const char* const kFormats[] = {"zip", "7z", "tar", "tar.gz", "tar.bz2", "tar.xz", "tar.zst",
                                "rar4", "rar5", "cab"};

class ScanArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/l2bi-archive-test-XXXXXX";
    root_ = new fs::path(mkdtemp(pattern));
    const Bytes engine = SampleEngine("Protocol 152", 1400000000);
    const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
    const auto utf16 = [](const std::string& text) {
      std::string bytes;
      for (const char c : text) bytes += std::string{c, '\0'};
      return bytes;
    };
    WriteAll(At("clients/L2EU-P152-D20140513-a/system/Engine.dll"), engine);
    WriteAll(At("clients/L2EU-P152-D20140513-a/system/Core.dll"), core);
    WriteAll(At("clients/L2EU-P152-D20140513-a/system/l2.ini"), utf16("Lineage2Ver413") + "xyz");
    WriteAll(At("clients/second/Engine.dll"), SampleEngine("label", 1500000000));
    WriteAll(At("clients/second/Core.dll"), core);
    WriteAll(At("engine.dll"), engine);
    for (const char* format : kFormats) {
      ASSERT_TRUE(ArchiveOf(format, At(std::string("arc/clients.") + format), At("clients")));
    }
    // XDG_CONFIG_HOME with no catalogue: the built-in one alone.
    fs::create_directories(*root_ / "config");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1), 0);
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
  }

  static std::string At(const std::string& relative) { return (*root_ / relative).string(); }

  static ScanRun Scan(const std::vector<std::string>& arguments) {
    return RunScan(arguments, At("out.stdout"), At("out.stderr"));
  }

  static std::vector<Json> JsonLines(const std::string& out) {
    std::vector<Json> lines;
    for (const std::string& line : Lines(out)) lines.push_back(Json::parse(line));
    return lines;
  }

  static fs::path* root_;
};

fs::path* ScanArchiveTest::root_ = nullptr;

// Every member but the client's place is what the unpacked folder gives: the facts, the
// release, the libraries' digests, the file cipher counted in the archive's system folder, the
// folder name's claim read from the names inside.
TEST_F(ScanArchiveTest, TheSameFactsFromEveryFormatAsFromTheFolder) {
  const ScanRun folder = Scan({"--json", "--hash", At("clients")});
  const std::vector<Json> expected = JsonLines(folder.out);
  ASSERT_EQ(expected.size(), 2u) << folder.out;
  EXPECT_EQ(expected[0].at("fileCiphers"), Json({{"413", 1}}));
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    const std::string archive = At(std::string("arc/clients.") + format);
    const ScanRun run = Scan({"--json", "--hash", archive});
    EXPECT_EQ(run.exitCode, folder.exitCode) << run.err;
    EXPECT_EQ(run.err, folder.err);
    const std::vector<Json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    const char* const inside[] = {"L2EU-P152-D20140513-a/system", "second"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Json line = lines[i];
      EXPECT_EQ(line.at("archive"), archive);
      EXPECT_EQ(line.at("folder"), archive + ": " + inside[i]);
      EXPECT_EQ(line.at("engine"), archive + ": " + inside[i] + "/Engine.dll");
      Json same = expected[i];
      for (const char* place : {"folder", "engine", "core", "archive"}) {
        line.erase(place);
        same.erase(place);
      }
      EXPECT_EQ(line, same);
    }
  }
}

// The archive's own name makes a claim as a folder's would, its extensions aside. A client at
// the archive's top is named by its libraries' names alone, not by their paths there.
TEST_F(ScanArchiveTest, TheArchivesNameMakesItsClaim) {
  ASSERT_TRUE(ArchiveOf("7z", At("named/L2EU-P447-D20140513-x.7z.001"), At("clients/second")));
  fs::remove(At("clients/second/Core.dll"));
  ASSERT_TRUE(ArchiveOf("zip", At("named/no-core.zip"), At("clients/second")));
  fs::copy_file(At("clients/L2EU-P152-D20140513-a/system/Core.dll"), At("clients/second/Core.dll"));
  const ScanRun run = Scan({"--json", At("named/L2EU-P447-D20140513-x.7z.001"), At("named/no-core.zip")});
  const std::vector<Json> lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
  EXPECT_EQ(lines[0].at("folderClaim"),
            Json::parse(R"({"region":"L2EU","protocol":447,"date":"2014-05-13"})"));
  EXPECT_EQ(lines[1].at("engine"), At("named/no-core.zip") + ": Engine.dll");
  EXPECT_EQ(lines[1].at("problems"),
            Json({"the protocol text holds no usable version number", "no Core.dll beside Engine.dll"}));
}

// A folder search reads the archives it meets only with -z, by their content whatever their
// names, each after the client of its folder; an archive named as a PATH is always read.
TEST_F(ScanArchiveTest, AFolderSearchReadsArchivesOnlyWithZ) {
  fs::create_directories(At("mixed/client"));
  fs::copy_file(At("clients/second/Engine.dll"), At("mixed/client/Engine.dll"));
  fs::copy_file(At("arc/clients.zip"), At("mixed/b.zip"));
  fs::copy_file(At("arc/clients.7z"), At("mixed/a-without-an-extension"));
  WriteAll(At("mixed/notes.zip"), std::string("not an archive at all\n"));
  const auto folders = [](const std::string& out) {
    std::vector<std::string> found;
    for (const Json& line : JsonLines(out)) found.push_back(line.at("folder"));
    return found;
  };
  const ScanRun plain = Scan({"--json", At("mixed")});
  EXPECT_EQ(folders(plain.out), std::vector<std::string>{At("mixed/client")});
  const ScanRun z = Scan({"--json", "-z", At("mixed")});
  EXPECT_EQ(z.err, "");
  EXPECT_EQ(folders(z.out),
            (std::vector<std::string>{
                At("mixed/a-without-an-extension") + ": L2EU-P152-D20140513-a/system",
                At("mixed/a-without-an-extension") + ": second",
                At("mixed/b.zip") + ": L2EU-P152-D20140513-a/system", At("mixed/b.zip") + ": second",
                At("mixed/client")}));
  // The order does not depend on the jobs.
  EXPECT_EQ(Scan({"--json", "-z", "-j", "1", At("mixed")}).out, z.out);
  // A file named like an archive that is none is not read as one.
  const ScanRun notes = Scan({At("mixed/notes.zip")});
  EXPECT_EQ(notes.exitCode, 2);
  ExpectErrorLines(notes.err, {At("mixed/notes.zip") + ": not an archive or library this program reads: it begins "});
}

// One rule for every PATH that holds no client, a folder or an archive: exit 2 and one line
// that says what it holds, for people and scripts alike; a PATH whose archive could not be
// read may hold one, and exits 1 with the archive's problem.
TEST_F(ScanArchiveTest, APathWithoutAClientExitsTwoWithOneLineWhateverItIs) {
  WriteAll(At("words/readme.txt"), std::string("no client here\n"));
  ASSERT_TRUE(ArchiveOf("zip", At("lonely/only.zip"), At("words")));
  const std::string zip = At("lonely/only.zip");
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::string line;
  };
  const Row rows[] = {
      {"an archive named", {zip}, zip + ": no client in it (no Engine.dll)"},
      {"a folder whose archive holds none, with -z", {"-z", At("lonely")},
       At("lonely") + ": no client in it (no Engine.dll, nor in the archive in it)"},
      {"the folder without -z", {At("lonely")}, At("lonely") + ": no client in it (no Engine.dll)"},
      {"the archive for --info-txt", {"--info-txt", "-", zip}, zip + ": no client in it (no Engine.dll)"},
      {"the folder for --info-txt, with -z", {"--info-txt", "-", "-z", At("lonely")},
       At("lonely") + ": no client in it (no Engine.dll, nor in the archive in it)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool json : {false, true}) {
      std::vector<std::string> arguments = row.arguments;
      if (json && arguments.front() != "--info-txt") arguments.insert(arguments.begin(), "--json");
      const ScanRun run = Scan(arguments);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      ExpectErrorLines(run.err, {row.line});
    }
  }
  // A file that is neither says what it is, once: compressed data holding no archive.
  ASSERT_EQ(std::system(("gzip -c " + At("words/readme.txt") + " > " + At("words.gz")).c_str()), 0);
  const ScanRun gzip = Scan({At("words.gz")});
  EXPECT_EQ(gzip.exitCode, 2);
  EXPECT_EQ(gzip.err, "l2buildinfo-scan: " + At("words.gz") +
                          ": not an archive or library this program reads: gzip-compressed data "
                          "that holds no archive\n");
  // Cut short, the archive may have held a client: its problem, exit 1, and no "no client".
  WriteAll(At("cut/only.zip"), ReadAll(zip).substr(0, 40));
  const ScanRun cut = Scan({At("cut/only.zip")});
  EXPECT_EQ(cut.exitCode, 1);
  ExpectErrorLines(cut.err, {At("cut/only.zip") + ": damaged or cut short: "});
  const ScanRun cutFolder = Scan({"-z", At("cut")});
  EXPECT_EQ(cutFolder.exitCode, 1);
  ExpectErrorLines(cutFolder.err, {At("cut/only.zip") + ": damaged or cut short: "});
}

// A zip behind a Windows program, its offsets moved to match (`zip -A`), as self-extracting
// archives are made: read as the archive it is when it is named so, and as the library it is
// when it is named as an engine.
TEST_F(ScanArchiveTest, ASelfExtractingArchiveIsReadAsAnArchive) {
  const std::string stub = ReadAll(At("engine.dll"));
  WriteAll(At("sfx/setup.exe"), stub + ReadAll(At("arc/clients.zip")));
  ASSERT_EQ(std::system(("zip -qA " + At("sfx/setup.exe")).c_str()), 0);
  const ScanRun run = Scan({"--json", At("sfx/setup.exe")});
  EXPECT_EQ(run.err, "");
  const std::vector<Json> lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].at("folder"), At("sfx/setup.exe") + ": L2EU-P152-D20140513-a/system");
  EXPECT_EQ(lines[0].at("protocolVersion"), 152);
  EXPECT_EQ(lines[1].at("folder"), At("sfx/setup.exe") + ": second");

  fs::create_directories(At("sfx-named/system"));
  fs::copy_file(At("sfx/setup.exe"), At("sfx-named/system/Engine.dll"));
  const ScanRun named = Scan({"--json", At("sfx-named/system/Engine.dll")});
  const std::vector<Json> library = JsonLines(named.out);
  ASSERT_EQ(library.size(), 1u) << named.out << named.err;
  EXPECT_EQ(library[0].at("engine"), At("sfx-named/system/Engine.dll"));
  EXPECT_TRUE(library[0].at("archive").is_null());
  EXPECT_EQ(library[0].at("protocolVersion"), 152);
}

// zip -s writes x.z01, x.z02, … and last x.zip, which libarchive reads none of whole: each
// part named says to join them, and a folder search says it once, of x.zip.
TEST_F(ScanArchiveTest, ASplitZipSaysHowToJoinItsParts) {
  std::string noise;
  std::uint32_t state = 1;
  for (int i = 0; i < 200000; ++i) {  // bytes zip cannot shrink, so that it splits
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 16);
  }
  WriteAll(At("to-split/L2EU-P152-D20140513-a/system/Textures.utx"), noise);
  fs::copy_file(At("clients/L2EU-P152-D20140513-a/system/Engine.dll"),
                At("to-split/L2EU-P152-D20140513-a/system/Engine.dll"));
  fs::create_directories(At("split"));
  ASSERT_EQ(std::system(("cd " + At("to-split") + " && zip -qr -s 64k " + At("split/x.zip") +
                         " L2EU-P152-D20140513-a").c_str()),
            0);
  ASSERT_TRUE(fs::exists(At("split/x.z01")));
  const std::string join = ": join the parts with `zip -s 0`, then name the joined zip";
  const ScanRun last = Scan({At("split/x.zip")});
  EXPECT_EQ(last.exitCode, 1);
  ExpectErrorLines(last.err, {At("split/x.zip") + ": a split zip, whose other parts are x.z01 and on" + join});
  const ScanRun first = Scan({At("split/x.z01")});
  EXPECT_EQ(first.exitCode, 1);
  ExpectErrorLines(first.err, {At("split/x.z01") + ": a part of the split zip x.zip" + join});
  const ScanRun folder = Scan({"-z", At("split")});
  EXPECT_EQ(folder.exitCode, 1);
  ExpectErrorLines(folder.err, {At("split/x.zip") + ": a split zip, whose other parts are x.z01 and on" + join});
}

TEST_F(ScanArchiveTest, AMultiVolumeSetIsReadFromItsFirstVolume) {
  const std::string whole = ReadAll(At("arc/clients.7z"));
  const std::size_t piece = whole.size() / 3 + 1;
  for (int v = 0; v < 3; ++v) {
    WriteAll(At("volumes/clients.7z.00" + std::to_string(v + 1)), whole.substr(v * piece, piece));
  }
  const ScanRun first = Scan({"--json", At("volumes/clients.7z.001")});
  EXPECT_EQ(JsonLines(first.out).size(), 2u) << first.out << first.err;
  const ScanRun later = Scan({At("volumes/clients.7z.002")});
  EXPECT_EQ(later.exitCode, 1);
  ExpectErrorLines(later.err, {At("volumes/clients.7z.002") +
                               ": a later volume of a multi-volume archive; name its first volume"});
  fs::remove(At("volumes/clients.7z.003"));
  const ScanRun cut = Scan({At("volumes/clients.7z.001")});
  EXPECT_EQ(cut.exitCode, 1);
  ExpectErrorLines(cut.err, {At("volumes/clients.7z.001") + ": "});
}

// Each bad archive is a problem of its own, said in plain words, exit code 1; the clients
// beside the fault are reported as usual, and nothing is ever written to disk.
TEST_F(ScanArchiveTest, EachBadArchiveIsAProblemAndTheRestIsReported) {
  // Among them an encrypted Engine.dll, never asked a password for.
  ASSERT_NO_FATAL_FAILURE(WriteBadArchives(At("bad"), At("engine.dll"), At("clients"),
                                           "second/Engine.dll", At("arc/clients.zip"),
                                           At("arc/clients.7z")));

  struct Row {
    const char* name;
    std::string archive;
    std::vector<std::string> reported;  // the folders inside, as the JSON lines give them
    std::string problem;                // the start of one of the first client's problems, or ""
    std::vector<std::string> errors;    // lines on standard error
  };
  const std::vector<Row> rows{
      {"a link named Engine.dll", "bad/link", {"client/system", "elsewhere"},
       "Engine.dll is a link in the archive (to ../../elsewhere/Engine.dll), not a library", {}},
      {"two entries of one name", "bad/twice", {"client/system"},
       "the archive holds two entries named Engine.dll here; the first was read", {}},
      {"a name that climbs out", "bad/climbing", {"good"}, "",
       {"client/../../Engine.dll: a name that climbs out of the archive (..); not read"}},
      {"an absolute name", "bad/absolute", {"good"}, "",
       {"/client/Engine.dll: an absolute name; not read"}},
      {"a name with a line feed", "bad/control", {"good"}, "",
       {"cli\\x0Aent/Engine.dll: a name with control characters; not read"}},
      {"a bomb", "bad/bomb", {"client", "good"},
       "Engine.dll unpacks to more than 128 MiB, more than any client library: it was not read",
       {}},
      {"an archive inside the archive", "bad/nested", {"client"}, "",
       {"client/inner.zip: a zip archive inside the archive; it is not opened"}},
      {"an encrypted Engine.dll", "bad/encrypted.zip", {"second"},
       "Engine.dll is encrypted in the archive; no password is ever asked for", {}},
      {"a compression method not read here", "bad/method.zip",
       {"L2EU-P152-D20140513-a/system", "second"}, "Engine.dll cannot be unpacked: ", {}},
      {"a truncated zip", "bad/truncated.zip", {}, "", {""}},
      {"a truncated 7z", "bad/truncated.7z", {}, "", {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string archive = At(row.archive);
    const ScanRun run = Scan({"--json", archive, At("clients/second")});
    EXPECT_EQ(run.exitCode, 1);
    std::vector<Json> lines = JsonLines(run.out);
    ASSERT_GE(lines.size(), 1u) << run.err;
    // The client given beside the archive is reported as usual, last.
    EXPECT_EQ(lines.back().at("folder"), At("clients/second"));
    lines.pop_back();
    std::vector<std::string> reported;
    for (const Json& line : lines) {
      reported.push_back(line.at("folder").get<std::string>().substr(archive.size() + 2));
    }
    if (row.archive.find("truncated") == std::string::npos) {
      EXPECT_EQ(reported, row.reported);
    }
    if (!row.problem.empty()) {
      ASSERT_FALSE(lines.empty());
      const Json& problems = lines.front().at("problems");
      bool said = false;
      for (const Json& problem : problems) said = said || problem.get<std::string>().rfind(row.problem, 0) == 0;
      EXPECT_TRUE(said) << problems;
    }
    std::vector<std::string> errors;
    for (const std::string& error : row.errors) errors.push_back(archive + ": " + error);
    ExpectErrorLines(run.err, errors);
  }
}

// --info-txt reads the one client of an archive, the same bytes as from its folder; the
// archive itself is never a FILE it replaces.
TEST_F(ScanArchiveTest, InfoTxtFromAnArchive) {
  ASSERT_TRUE(ArchiveOf("zip", At("one/client.zip"), At("clients/L2EU-P152-D20140513-a")));
  const ScanRun fromFolder = Scan({"--info-txt", "-", At("clients/L2EU-P152-D20140513-a")});
  const ScanRun fromArchive = Scan({"--info-txt", "-", At("one/client.zip")});
  EXPECT_EQ(fromArchive.exitCode, fromFolder.exitCode) << fromArchive.err;
  EXPECT_EQ(fromArchive.out, fromFolder.out);
  ASSERT_FALSE(fromArchive.out.empty());
  const ScanRun two = Scan({"--info-txt", "-", At("arc/clients.zip")});
  EXPECT_EQ(two.exitCode, 2);
  ExpectErrorLines(two.err, {"--info-txt needs exactly one client; 2 found"});
  const std::string before = ReadAll(At("one/client.zip"));
  const ScanRun over = Scan({"--info-txt", At("one/client.zip"), At("one/client.zip")});
  EXPECT_EQ(over.exitCode, 2);
  ExpectErrorLines(over.err, {"is the client's archive"});
  EXPECT_EQ(ReadAll(At("one/client.zip")), before);
}

}  // namespace
}  // namespace l2bi
