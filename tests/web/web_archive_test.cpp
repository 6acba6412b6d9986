// Clients inside an archive given to the page, natively, called as the page's script calls
// them: the archives among the files given, told by the archive module and read among the
// clients in the scanner's order; the archive module's reading of each, handed to the main module
// as records and library bytes; and every client's JSON line and every problem of the archive
// held to what the real l2buildinfo-scan prints for the same archive.
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/sha256.h"
#include "report/plain_text.h"
#include "scanner/archives_made.h"
#include "scanner/scan_run.h"
#include "support/boundary_cores.h"
#include "support/page_calls.h"
#include "support/pe_builder.h"
#include "support/worked_example.h"
#include "web/archive_parts.h"
#include "web/archive_reading.h"
#include "web/archived_client_record.h"
#include "web/choice_sentences.h"
#include "web/held_page_files.h"
#include "web/scan_results.h"
#include "web/warm_up_archive.h"
#include "web/web_scan.h"

namespace l2bi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// ---- The archives among the files given

// The paths as the page hands them over: each followed by a zero byte.
WebChoice* Choose(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += path + '\0';
  return l2bi_choose(list.data(), static_cast<std::uint32_t>(list.size()));
}

// What each item of the choice is: "client FOLDER" or "archive PATH".
std::vector<std::string> Items(const WebChoice* choice, const std::vector<std::string>& paths) {
  std::vector<std::string> items;
  for (std::uint32_t i = 0; i < l2bi_choice_item_count(choice); ++i) {
    const std::int32_t client = l2bi_choice_item_client(choice, i);
    const std::int32_t archive = l2bi_choice_item_archive(choice, i);
    EXPECT_NE(client < 0, archive < 0) << "item " << i << " is one or the other";
    items.push_back(archive >= 0 ? "archive " + paths[static_cast<std::size_t>(archive)]
                                 : "client " + paths[static_cast<std::size_t>(
                                                   l2bi_choice_engine(choice, client))]);
  }
  return items;
}

TEST(ArchiveChoiceTest, ArchivesGivenOnTheirOwnAreToldByTheArchiveModuleAndReadInTheScannersOrder) {
  const std::vector<std::string> paths = {
      "b.zip",        "Engine.dll",  "Core.dll", "a/system/Engine.dll", "notes.txt",
      "z/Engine.dll", "mine.toml",   "c",        "dir/inner.zip",       "ENGINE.DLL.bak",
      "short.7z",     "a b.tar"};
  WebChoice* choice = Choose(paths);
  ASSERT_NE(choice, nullptr);
  // Files given on their own, but the libraries and the catalogue files; never one inside a
  // folder given.
  std::vector<std::string> probed;
  for (std::uint32_t i = 0; i < l2bi_choice_probe_count(choice); ++i) {
    probed.push_back(paths[static_cast<std::size_t>(l2bi_choice_probe(choice, i))]);
  }
  EXPECT_EQ(probed, (std::vector<std::string>{"b.zip", "notes.txt", "c", "ENGINE.DLL.bak",
                                              "short.7z", "a b.tar"}));
  EXPECT_EQ(l2bi_choice_probe(choice, l2bi_choice_probe_count(choice)), -1);
  // Before any answer, the clients alone.
  EXPECT_EQ(Items(choice, paths), (std::vector<std::string>{"client Engine.dll",
                                                            "client a/system/Engine.dll",
                                                            "client z/Engine.dll"}));
  // As the archive module answers for each (l2bi_archive_kind).
  struct Kind {
    const char* file;
    std::int32_t kind;
  };
  const Kind kinds[] = {
      {"b.zip", 1},
      {"notes.txt", 0},
      {"c", 1},  // by its content, whatever its name
      {"ENGINE.DLL.bak", 2},  // a library beside other files is none of the client's
      {"short.7z", 0},
      {"a b.tar", 1},
  };
  for (const Kind& kind : kinds) {
    const auto at = static_cast<std::uint32_t>(
        std::find(probed.begin(), probed.end(), kind.file) - probed.begin());
    l2bi_choice_give_kind(choice, at, kind.kind, kind.kind == 0 ? "not an archive" : nullptr);
  }
  // The same answer again, and one past the probes, change nothing.
  l2bi_choice_give_kind(choice, 0, 1, nullptr);
  l2bi_choice_give_kind(choice, 99, 1, nullptr);
  // An archive's path comes where a folder of that name would: ' ' before '/'.
  EXPECT_EQ(Items(choice, paths),
            (std::vector<std::string>{"client Engine.dll", "client a/system/Engine.dll",
                                      "archive a b.tar", "archive b.zip", "archive c",
                                      "client z/Engine.dll"}));
  EXPECT_EQ(l2bi_choice_listed(choice), 1);
  EXPECT_EQ(l2bi_choice_item_client(choice, 6), -1);
  EXPECT_EQ(l2bi_choice_item_archive(choice, 6), -1);
  // While archives are to be read, the clients are not counted: how many they hold is not
  // known yet.
  EXPECT_STREQ(l2bi_choice_reading(choice, 0), "Reading Engine.dll and Core.dll\xE2\x80\xA6");
  EXPECT_STREQ(l2bi_choice_reading(choice, 3), "Reading the archive b.zip\xE2\x80\xA6");
  EXPECT_STREQ(l2bi_choice_reading(choice, 6), "");
  EXPECT_STREQ(l2bi_choice_read_count(choice, 1), "1 client read\xE2\x80\xA6");
  // How far into an archive, in the units a person reads sizes in.
  struct Progress {
    double read;
    double size;
    const char* said;
  };
  const Progress progress[] = {
      {0, 812, "Reading the archive b.zip: 0 bytes of 812 bytes\xE2\x80\xA6"},
      {15800000, 3000000000, "Reading the archive b.zip: 15.8 MB of 3.0 GB\xE2\x80\xA6"},
      {999999, 64e9, "Reading the archive b.zip: 999,999 bytes of 64.0 GB\xE2\x80\xA6"},
      {4294967296.0 + 1, 5e9, "Reading the archive b.zip: 4.3 GB of 5.0 GB\xE2\x80\xA6"},
  };
  for (const Progress& p : progress) {
    SCOPED_TRACE(p.said);
    EXPECT_STREQ(l2bi_choice_archive_progress(choice, 3, p.read, p.size), p.said);
  }
  EXPECT_STREQ(l2bi_choice_archive_progress(choice, 0, 1, 2), "") << "a client, no archive";
  EXPECT_STREQ(l2bi_choice_archive_stopped(choice, 3, 0), "b.zip");
  EXPECT_STREQ(l2bi_choice_archive_stopped(choice, 3, 1),
               "its reading was stopped before the end: no client in it is listed");
  l2bi_free_choice(choice);
}

TEST(ArchiveChoiceTest, AFileGivenAloneIsWhatTheArchiveModuleSaysItIs) {
  WebChoice* choice = Choose({"L2EU-P447-D20240327-x.7z"});
  EXPECT_EQ(l2bi_choice_item_count(choice), 0u);
  EXPECT_STREQ(l2bi_choice_error(choice),
               "No Engine.dll among the 1 file given: drop the client's Engine.dll and Core.dll, "
               "or its system folder.");
  ASSERT_EQ(l2bi_choice_probe_count(choice), 1u);
  l2bi_choice_give_kind(choice, 0, 1, nullptr);
  EXPECT_STREQ(l2bi_choice_error(choice), "");
  EXPECT_EQ(l2bi_choice_item_count(choice), 1u);
  EXPECT_EQ(l2bi_choice_item_archive(choice, 0), 0);
  EXPECT_EQ(l2bi_choice_listed(choice), 1);
  l2bi_free_choice(choice);

  // A file that is neither is not read, and the page says what it is as the scanner says it
  // of a file named as a PATH, its name shown escaped.
  WebChoice* none = Choose({"notes\x1B.zip"});
  l2bi_choice_give_kind(none, 0, 0, "not an archive or library this program reads: an empty file");
  EXPECT_EQ(l2bi_choice_item_count(none), 0u);
  EXPECT_STREQ(l2bi_choice_error(none),
               "notes\\x1B.zip: not an archive or library this program reads: an empty file");
  l2bi_free_choice(none);
  // A library alone is read as its engine, whatever its name, with no core.
  WebChoice* library = Choose({"setup.exe"});
  l2bi_choice_give_kind(library, 0, 2, nullptr);
  EXPECT_STREQ(l2bi_choice_error(library), "");
  ASSERT_EQ(l2bi_choice_item_count(library), 1u);
  EXPECT_EQ(l2bi_choice_item_client(library, 0), 0);
  EXPECT_EQ(l2bi_choice_engine(library, 0), 0);
  EXPECT_EQ(l2bi_choice_core(library, 0), -1);
  EXPECT_EQ(l2bi_choice_listed(library), 0);
  l2bi_free_choice(library);
  // Beside other files, neither one is anything: the choice is that of the others.
  WebChoice* beside = Choose({"setup.exe", "notes.txt"});
  l2bi_choice_give_kind(beside, 0, 2, nullptr);
  l2bi_choice_give_kind(beside, 1, 0, "not an archive or library this program reads: x");
  EXPECT_EQ(l2bi_choice_item_count(beside), 0u);
  EXPECT_STREQ(l2bi_choice_error(beside),
               "No Engine.dll among the 2 files given: drop the client's Engine.dll and Core.dll, "
               "or its system folder.");
  l2bi_free_choice(beside);
  // A file the archive module could not answer for is read as an archive, whose reading then
  // says what stopped it.
  WebChoice* unanswered = Choose({"x.bin"});
  l2bi_choice_give_kind(unanswered, 0, -1, nullptr);
  EXPECT_STREQ(l2bi_choice_error(unanswered), "");
  ASSERT_EQ(l2bi_choice_item_count(unanswered), 1u);
  EXPECT_EQ(l2bi_choice_item_archive(unanswered, 0), 0);
  l2bi_free_choice(unanswered);
  // One client alone is not a list.
  WebChoice* one = Choose({"Engine.dll", "Core.dll"});
  EXPECT_EQ(l2bi_choice_listed(one), 0);
  l2bi_free_choice(one);
}

// ---- The record of a client found in an archive

ArchivedClientRecord FullRecord() {
  ArchivedClientRecord record;
  record.files = {"c.7z: L2EU-x/system", "c.7z: L2EU-x/system/ENGINE.DLL",
                  std::string("c.7z: L2EU-x/system/Core.dll"), std::string("c.7z")};
  record.claimPath = "/srv/L2EU-P447-D20240327-x/L2EU-x/system";
  record.engineName = "ENGINE.DLL";
  record.coreName = "Core.dll";
  record.engineError = "";
  record.coreError = "is encrypted in the archive; no password is ever asked for";
  record.fileCiphers = {{111, 2}, {413, 7}};
  record.problems = {"the archive holds two entries named Core.dll here; the first was read",
                     std::string("file cipher: l2\0.ini: damaged", 30)};
  return record;
}

void ExpectSame(const ArchivedClientRecord& a, const ArchivedClientRecord& b) {
  EXPECT_EQ(a.files.folder, b.files.folder);
  EXPECT_EQ(a.files.engine, b.files.engine);
  EXPECT_EQ(a.files.core, b.files.core);
  EXPECT_EQ(a.files.archive, b.files.archive);
  EXPECT_EQ(a.claimPath, b.claimPath);
  EXPECT_EQ(a.engineName, b.engineName);
  EXPECT_EQ(a.coreName, b.coreName);
  EXPECT_EQ(a.engineError, b.engineError);
  EXPECT_EQ(a.coreError, b.coreError);
  EXPECT_EQ(a.fileCiphers, b.fileCiphers);
  EXPECT_EQ(a.problems, b.problems);
}

TEST(ArchivedClientRecordTest, EveryFieldGoesAcrossAndAnythingElseIsRefused) {
  for (const bool withCore : {true, false}) {
    SCOPED_TRACE(withCore);
    ArchivedClientRecord record = FullRecord();
    if (!withCore) {
      record.files.core.reset();
      record.coreError.clear();
      record.coreName.clear();
    }
    const std::string bytes = ArchivedClientBytes(record);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ArchivedClientRecord read;
    ASSERT_TRUE(ReadArchivedClient(data, bytes.size(), &read));
    ExpectSame(read, record);

    // Every shorter prefix, and the whole with a byte after it, are refused; what the reader
    // was given stays as it was.
    const ArchivedClientRecord sentinel = FullRecord();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      ArchivedClientRecord untouched = sentinel;
      ASSERT_FALSE(ReadArchivedClient(data, size, &untouched)) << size;
      ExpectSame(untouched, sentinel);
    }
    const std::string longer = bytes + '\0';
    ArchivedClientRecord untouched = sentinel;
    EXPECT_FALSE(ReadArchivedClient(reinterpret_cast<const std::uint8_t*>(longer.data()),
                                    longer.size(), &untouched));
    ExpectSame(untouched, sentinel);
  }
  // The cipher counts are pairs, each number once: a record with them written otherwise is
  // refused. A record's last eight bytes are its counts' and its problems' lengths, when
  // both lists are empty.
  ArchivedClientRecord empty = FullRecord();
  empty.fileCiphers.clear();
  empty.problems.clear();
  const std::string head = ArchivedClientBytes(empty);
  for (const std::vector<std::uint32_t>& ciphers :
       {std::vector<std::uint32_t>{413}, std::vector<std::uint32_t>{413, 1, 413, 2}}) {
    SCOPED_TRACE(ciphers.size());
    std::string bytes = head.substr(0, head.size() - 8);
    const auto number = [&bytes](std::uint32_t value) {
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xFF);
    };
    number(static_cast<std::uint32_t>(ciphers.size()));
    for (const std::uint32_t value : ciphers) number(value);
    number(0);  // no problems
    ArchivedClientRecord read;
    EXPECT_FALSE(ReadArchivedClient(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), &read));
  }
  // Written the same way, a pair is read.
  std::string pair = head.substr(0, head.size() - 8);
  for (const std::uint32_t value : {2u, 413u, 5u, 0u}) {
    for (int shift = 0; shift < 32; shift += 8) pair += static_cast<char>(value >> shift & 0xFF);
  }
  ArchivedClientRecord read;
  ASSERT_TRUE(ReadArchivedClient(reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size(), &read));
  EXPECT_EQ(read.fileCiphers, (std::map<std::uint32_t, std::uint32_t>{{413, 5}}));
}

// ---- The archive module and the main module, against the scanner

// A temporary folder of sample clients and archives of them, removed after the tests.
class ArchiveReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/l2bi-web-archive-test-XXXXXX";
    root_ = new fs::path(mkdtemp(pattern));
    const Bytes engine = SampleEngine("Protocol 152", 1400000000);
    WriteAll(At("clients/L2EU-P152-D20140513-a/system/Engine.dll"), engine);
    WriteAll(At("clients/L2EU-P152-D20140513-a/system/Core.dll"), SampleCore(kWorkedPath));
    std::string marked;
    for (const char c : std::string("Lineage2Ver413")) marked += std::string{c, '\0'};
    WriteAll(At("clients/L2EU-P152-D20140513-a/system/l2.ini"), marked + "xyz");
    WriteAll(At("clients/second/ENGINE.DLL"), SampleEngine("label", 1500000000));
    WriteAll(At("engine.dll"), engine);
    fs::create_directories(At("config"));
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
  }

  static std::string At(const std::string& relative) { return (*root_ / relative).string(); }

  // archive_of.py: an archive of a folder in a format, or a broken one around a file.
  static void Archive(const std::string& what, const std::string& output, const std::string& from) {
    ASSERT_TRUE(ArchiveOf(what, output, from)) << what << " " << output;
  }

  static Bytes FileBytes(const std::string& path) {
    const std::string bytes = ReadAll(path);
    return Bytes(bytes.begin(), bytes.end());
  }

  // What is said of an archive: each client's JSON line, and the archive's own problems as
  // lines "ARCHIVE: PROBLEM".
  struct Said {
    std::vector<std::string> lines;
    std::vector<std::string> problems;
  };

  // What l2buildinfo-scan --json --hash prints for the archive at `path`, with the built-in
  // catalogue alone.
  static Said ScannerSays(const std::string& path) {
    ScanSetting setting;
    setting.environment = {"XDG_CONFIG_HOME=" + At("config")};
    const ScanRun run = RunScan({"--json", "--hash", path}, At("out.stdout"), At("out.stderr"), setting);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1 ||
                (run.exitCode == 2 && run.out.empty()))  // an archive without a client
        << run.err;
    Said said;
    said.lines = Lines(run.out);
    for (const std::string& line : Lines(run.err)) {
      const std::string prefix = "l2buildinfo-scan: ";
      EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
      said.problems.push_back(line.substr(prefix.size()));
    }
    return said;
  }

  static std::optional<std::string> Digest(const Bytes& bytes) {
    if (bytes.empty()) return std::nullopt;
    Sha256 hasher;
    hasher.Update(bytes.data(), bytes.size());
    Sha256Digest digest{};
    if (!hasher.Finish(&digest)) return std::nullopt;
    return HexBytes(digest.data(), digest.size());
  }

  // What the page says of the archive `bytes` given as `path`, its steps as its script takes
  // them: the archive module reads the archive, handing over each library's bytes as they
  // unpack and taking their digests; each client's record and library bytes go to the main
  // module, which scans it, is given those digests and makes its results. The texts the page
  // shows for each client are kept in `shown`.
  static Said PageSays(const Bytes& bytes, const std::string& path,
                       std::vector<Json>* shown = nullptr) {
    PageFiles::Held().ForgetArchived();
    return PageSaysOf(l2bi_read_archive(path.c_str(), 0, PageFiles::Held().Hold(bytes),
                                        static_cast<double>(bytes.size()), ""),
                      shown);
  }

  // The same, of the archive at `file` on disk read a part at a time, as the page's worker
  // reads an archive from the File given.
  static Said PageSaysByParts(const std::string& file, const std::string& path,
                              std::vector<Json>* shown = nullptr, bool together = true) {
    PageFiles::Held().ServeParts(file, UINT64_MAX, together);
    PageFiles::Held().ForgetArchived();
    return PageSaysOf(l2bi_read_archive(path.c_str(), 3, 0, static_cast<double>(fs::file_size(file)), ""),
                      shown);
  }

  static Said PageSaysOf(WebArchiveReading* reading, std::vector<Json>* shown) {
    WebPage* page = l2bi_open_page();
    PageFiles& held = PageFiles::Held();
    Said said;
    for (std::uint32_t i = 0; i < l2bi_archive_client_count(reading); ++i) {
      WebScanResult* result =
          l2bi_new_archived_scan(page, l2bi_archive_client(reading, i), l2bi_archive_client_size(reading, i));
      std::optional<std::string> digests[2];
      for (std::int32_t library = 0; library < 2; ++library) {
        const std::int32_t number = l2bi_archive_library_number(reading, i, library);
        const std::int32_t size = l2bi_archive_library_size(reading, i, library);
        if (number < 0) {
          EXPECT_EQ(size, -1);
          EXPECT_STREQ(l2bi_archive_library_sha256(reading, i, library), "");
          continue;
        }
        // A library of no bytes was handed no piece.
        const Bytes unpacked = static_cast<std::size_t>(number) < held.archived.size()
                                   ? held.archived[static_cast<std::size_t>(number)]
                                   : Bytes();
        EXPECT_EQ(unpacked.size(), static_cast<std::size_t>(size));
        l2bi_give_library(result, library, 0, held.Hold(unpacked), size, "");
        // The module's digest, taken a piece at a time, against the whole bytes' own.
        digests[library] = l2bi_archive_library_sha256(reading, i, library);
        EXPECT_EQ(digests[library], Digest(unpacked));
      }
      l2bi_scan(result);
      l2bi_set_digests(result, 1, digests[0] ? digests[0]->c_str() : nullptr,
                       digests[1] ? digests[1]->c_str() : nullptr);
      l2bi_make_results(result, 0, 0);
      EXPECT_STREQ(l2bi_result_problem(result), "");
      said.lines.emplace_back(reinterpret_cast<const char*>(l2bi_result_json(result)),
                              l2bi_result_json_size(result));
      if (shown != nullptr) shown->push_back(Json::parse(l2bi_result_shown(result)));
      l2bi_free_result(result);
    }
    for (std::uint32_t i = 0; i < l2bi_archive_problem_count(reading); ++i) {
      said.problems.push_back(std::string(l2bi_archive_place(reading)) + ": " +
                              l2bi_archive_problem(reading, i));
    }
    l2bi_free_archive_reading(reading);
    l2bi_free_page(page);
    return said;
  }

  static fs::path* root_;
};

fs::path* ArchiveReadingTest::root_ = nullptr;

// The same JSON lines as the scanner's, to the byte, from a zip and a 7z of a folder with two
// clients: the places inside the archive, the folder name's claim, the file cipher counted in
// the archive, the digests, a client without a core said as the scanner says it.
TEST_F(ArchiveReadingTest, EachClientIsAnsweredAsTheScannerAnswersIt) {
  for (const char* format : {"zip", "7z"}) {
    SCOPED_TRACE(format);
    const std::string archive = At(std::string("arc/clients.") + format);
    Archive(format, archive, At("clients"));
    const Said scanner = ScannerSays(archive);
    ASSERT_EQ(scanner.lines.size(), 2u);
    EXPECT_EQ(scanner.problems, std::vector<std::string>{});
    // Given under the path the scanner was, the page says exactly what it says.
    const Said page = PageSays(FileBytes(archive), archive);
    EXPECT_EQ(page.lines, scanner.lines);
    EXPECT_EQ(page.problems, scanner.problems);
    const Said byParts = PageSaysByParts(archive, archive);
    EXPECT_EQ(byParts.lines, scanner.lines);
    EXPECT_EQ(byParts.problems, scanner.problems);

    const Json first = Json::parse(page.lines[0]);
    EXPECT_EQ(first["folder"], archive + ": L2EU-P152-D20140513-a/system");
    EXPECT_EQ(first["archive"], archive);
    EXPECT_EQ(first["fileCiphers"], Json({{"413", 1}}));
    EXPECT_EQ(first["folderClaim"], Json::parse(R"({"region":"L2EU","protocol":152,"date":"2014-05-13"})"));
    const Json second = Json::parse(page.lines[1]);
    EXPECT_EQ(second["engine"], archive + ": second/ENGINE.DLL");
    EXPECT_EQ(second["problems"].back(), "no Core.dll beside ENGINE.DLL");
  }
}

// Cores of 3 MiB with the build path at every edge of the blocks the page reads, and of their
// sections' raw data, read from loose files and from a zip and a tar: the page reads the same
// path as the scanner, and the path that was put there (or none, where the loader would not
// map it).
TEST_F(ArchiveReadingTest, ALargeCoresBuildPathIsReadWhereverItLies) {
  const std::vector<BoundaryCore> cores = BoundaryCores();
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  std::vector<std::string> paths;
  for (const BoundaryCore& core : cores) {
    const std::string system = At("boundary/" + core.name + "/system/");
    WriteAll(system + "Engine.dll", engine);
    WriteAll(system + "Core.dll", core.bytes);
    paths.push_back(system + "Engine.dll");
    paths.push_back(system + "Core.dll");
  }
  // What the scanner says of every client in the folder, by its engine's path.
  std::map<std::string, Json> scanned;
  for (const std::string& line : ScannerSays(At("boundary")).lines) {
    const Json json = Json::parse(line);
    scanned[json["engine"]] = json;
  }
  ASSERT_EQ(scanned.size(), cores.size());

  // Loose files under the paths the scanner was given, each read a block at a time.
  WebPage* page = l2bi_open_page();
  WebChoice* choice = Choose(paths);
  ASSERT_EQ(l2bi_choice_client_count(choice), cores.size());
  PageFiles& held = PageFiles::Held();
  for (std::uint32_t client = 0; client < l2bi_choice_client_count(choice); ++client) {
    const std::string enginePath = paths[static_cast<std::size_t>(l2bi_choice_engine(choice, client))];
    SCOPED_TRACE(enginePath);
    const BoundaryCore& core = cores[static_cast<std::size_t>(l2bi_choice_core(choice, client)) / 2];
    WebScanResult* result = l2bi_new_scan(page, choice, client);
    l2bi_give_library(result, 0, 0, held.Hold(engine), static_cast<double>(engine.size()), "");
    l2bi_give_library(result, 1, 0, held.Hold(core.bytes), static_cast<double>(core.bytes.size()), "");
    l2bi_scan(result);
    l2bi_make_results(result, 0, 0);
    const Json line = Json::parse(std::string(reinterpret_cast<const char*>(l2bi_result_json(result)),
                                              l2bi_result_json_size(result)));
    l2bi_free_result(result);
    const Json& scanner = scanned.at(enginePath);
    EXPECT_EQ(scanner["buildPath"], core.buildPath ? Json(*core.buildPath) : Json(nullptr));
    EXPECT_EQ(line["buildPath"], scanner["buildPath"]);
    EXPECT_EQ(line["problems"], scanner["problems"]);
  }
  l2bi_free_choice(choice);
  l2bi_free_page(page);

  // Inside archives, whose libraries the page unpacks whole: every line as the scanner's.
  for (const char* format : {"zip", "tar"}) {
    SCOPED_TRACE(format);
    const std::string archive = At(std::string("arc/boundary.") + format);
    Archive(format, archive, At("boundary"));
    const Said scanner = ScannerSays(archive);
    ASSERT_EQ(scanner.lines.size(), cores.size());
    const Said page = PageSays(FileBytes(archive), archive);
    ASSERT_EQ(page.lines.size(), scanner.lines.size());
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
      const Json line = Json::parse(page.lines[i]);
      SCOPED_TRACE(std::string(line["engine"]));
      EXPECT_EQ(page.lines[i], scanner.lines[i]) << "buildPath " << line["buildPath"];
    }
  }
}

// As the page gives it, by its name alone: the place shown is the archive's name and the path
// inside, and the archive's own name makes the claim of a client at its top.
TEST_F(ArchiveReadingTest, ThePlaceShownIsTheArchivesNameAndThePathInside) {
  const std::string archive = At("named/L2EU-P152-D20140513-x.7z");
  Archive("7z", archive, At("clients/second"));
  std::vector<Json> shown;
  const Said page = PageSays(FileBytes(archive), "L2EU-P152-D20140513-x.7z", &shown);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["row"]["place"]["text"], "L2EU-P152-D20140513-x.7z: .");
  EXPECT_EQ(shown[0]["files"][0]["text"], "L2EU-P152-D20140513-x.7z: ENGINE.DLL");
  const Json line = Json::parse(page.lines[0]);
  EXPECT_EQ(line["archive"], "L2EU-P152-D20140513-x.7z");
  EXPECT_EQ(line["folderClaim"]["protocol"], 152);
  // The facts the page shows of a folder it read whole: no Core.dll beside the engine, and a
  // file cipher looked for in the folder, as the scanner words them.
  std::vector<std::string> problems;
  for (const Json& problem : shown[0]["problems"]) problems.push_back(problem["text"]);
  EXPECT_NE(std::find(problems.begin(), problems.end(), "no Core.dll beside ENGINE.DLL"),
            problems.end()) << shown[0]["problems"];
  for (const Json& fact : shown[0]["facts"]) {
    if (fact["key"] == "fileCipher") {
      EXPECT_EQ(fact["text"]["text"], "none: no file in the client's folder carries a cipher mark");
    }
  }
}

// Each bad archive is a problem of that archive or of the client it touches, said as the
// scanner says it; every other client in it is answered as usual, and nothing hangs.
TEST_F(ArchiveReadingTest, EachBadArchiveIsAProblemAndTheOtherClientsAreAnswered) {
  Archive("zip", At("bad/whole.zip"), At("clients"));
  Archive("7z", At("bad/whole.7z"), At("clients"));
  // Among them encrypted entries, never asked a password for.
  ASSERT_NO_FATAL_FAILURE(WriteBadArchives(
      At("bad"), At("engine.dll"), At("clients"),
      "second/ENGINE.DLL L2EU-P152-D20140513-a/system/Engine.dll", At("bad/whole.zip"),
      At("bad/whole.7z")));
  WriteAll(At("bad/empty.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));

  struct Row {
    const char* name;
    const char* archive;
    std::size_t clients;
    std::string clientProblem;   // the start of a problem of the first client, or ""
    std::string archiveProblem;  // the start of the archive's first problem, or ""
  };
  const Row rows[] = {
      {"a link named Engine.dll", "bad/link", 2,
       "Engine.dll is a link in the archive (to ../../elsewhere/Engine.dll), not a library", ""},
      {"two entries of one name", "bad/twice", 1,
       "the archive holds two entries named Engine.dll here; the first was read", ""},
      {"a name that climbs out", "bad/climbing", 1, "",
       "client/../../Engine.dll: a name that climbs out of the archive (..); not read"},
      {"an absolute name", "bad/absolute", 1, "", "/client/Engine.dll: an absolute name; not read"},
      {"a name with a line feed, shown escaped", "bad/control", 1, "",
       "cli\\x0Aent/Engine.dll: a name with control characters; not read"},
      {"an Engine.dll that unpacks to more than the limit", "bad/bomb", 2,
       "Engine.dll unpacks to more than 128 MiB, more than any client library: it was not read", ""},
      {"an archive inside the archive", "bad/nested", 1, "",
       "client/inner.zip: a zip archive inside the archive; it is not opened"},
      {"encrypted entries", "bad/encrypted.zip", 2,
       "Engine.dll is encrypted in the archive; no password is ever asked for", ""},
      {"a compression method not read here", "bad/method.zip", 2, "Engine.dll cannot be unpacked: ",
       ""},
      {"a truncated zip", "bad/truncated.zip", 0, "", ""},
      {"a truncated 7z", "bad/truncated.7z", 0, "", ""},
      {"an archive of nothing", "bad/empty.zip", 0, "", "no client in it (no Engine.dll)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string archive = At(row.archive);
    const Said scanner = ScannerSays(archive);
    const Said page = PageSays(FileBytes(archive), archive);
    EXPECT_EQ(page.lines, scanner.lines);
    EXPECT_EQ(page.problems, scanner.problems);
    const Said byParts = PageSaysByParts(archive, archive);
    EXPECT_EQ(byParts.lines, scanner.lines);
    EXPECT_EQ(byParts.problems, scanner.problems);
    // What the scanner says is checked too, so that the two cannot agree on a wrong answer.
    if (std::string(row.archive).find("truncated") == std::string::npos) {
      EXPECT_EQ(page.lines.size(), row.clients);
    } else {
      EXPECT_FALSE(page.problems.empty()) << "a damaged archive is said to be";
    }
    if (!row.clientProblem.empty()) {
      ASSERT_FALSE(page.lines.empty());
      bool said = false;
      const Json first = Json::parse(page.lines.front());
      for (const Json& problem : first["problems"]) {
        said = said || problem.get<std::string>().rfind(row.clientProblem, 0) == 0;
      }
      EXPECT_TRUE(said) << page.lines.front();
    }
    if (!row.archiveProblem.empty()) {
      ASSERT_FALSE(page.problems.empty());
      EXPECT_EQ(page.problems.front().rfind(archive + ": " + row.archiveProblem, 0), 0u)
          << page.problems.front();
    }
  }
}

// An archive past 4 GiB (a zip64 and a large tar), its client last, read a part at a time:
// answered as the scanner answers it, with only the parts libarchive needs asked of the
// browser, as few as the scanner reads of the file, and in few calls: each call costs the
// browser far more than its bytes, so a data file's header and the head of its data are one
// call, and the libraries' data, a long run, a few more. The same holds for a client's
// thousands of files, each header a short read of its own.
TEST_F(ArchiveReadingTest, AnArchivePast4GiBIsReadAPartAtATimeAsTheScannerReadsIt) {
  const std::string engine = At("clients/L2EU-P152-D20140513-a/system/Engine.dll");
  const std::string core = At("clients/L2EU-P152-D20140513-a/system/Core.dll");
  struct Layout {
    const char* name;
    std::uint64_t size;      // the archive's, about
    std::uint64_t fileSize;  // each data file's (large_client_archive.py)
  };
  for (const Layout& layout : {Layout{"large data files", 4'600'000'000, std::uint64_t{96} << 20},
                               Layout{"thousands of files", 4'400'000'000, std::uint64_t{1} << 20}}) {
    for (const char* format : {"zip", "tar"}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + format);
      const std::string archive = At(std::string("large/client.") + format);
      fs::create_directories(At("large"));
      ASSERT_EQ(std::system(("python3 '" L2BI_LARGE_CLIENT_ARCHIVE "' " + std::string(format) + " '" +
                             archive + "' " + std::to_string(layout.size) + " '" + engine + "' '" +
                             core + "' " + std::to_string(layout.fileSize) + " > /dev/null")
                                .c_str()),
                0);
      const std::uint64_t size = fs::file_size(archive);
      ASSERT_GT(size, std::uint64_t{1} << 32);
      const Said scanner = ScannerSays(archive);
      ASSERT_EQ(scanner.lines.size(), 1u);
      const std::uint64_t dataFiles = size / layout.fileSize;
      const bool zip = std::string(format) == "zip";
      // A zip's headers are fetched many to a call where the script can, one by one where it
      // cannot: the same answer either way.
      for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "parts together" : "a part at a time");
        const Said page = PageSaysByParts(archive, archive, nullptr, together);
        EXPECT_EQ(page.lines, scanner.lines);
        EXPECT_EQ(page.problems, scanner.problems);
        // The libraries and 120 small files, and a short block for each of the archive's
        // headers (4 KiB, and a zip's directory, 80 bytes for each file, read twice).
        EXPECT_LT(PageFiles::Held().partsCopied, (std::uint64_t{1} << 20) * 16 + dataFiles * 4300);
        // A call for each of the data files, or for each kPlannedAtOnce of a zip's; the rest,
        // a zip's directory and the system folder's run of 16 MiB, in at most 24 more.
        const std::uint64_t headerCalls =
            zip && together ? dataFiles / ArchivePartSource::kPlannedAtOnce + 1 : dataFiles;
        EXPECT_LE(PageFiles::Held().partsCalls, headerCalls + 24);
        if (!zip) break;
      }
      fs::remove(archive);
    }
  }
}

// A browser that can no longer read the archive part way through (the file was changed or
// moved after it was given) stops the reading with that said, and what came before is kept.
TEST_F(ArchiveReadingTest, AnArchiveThatCannotBeReadOnIsAProblemNotAHang) {
  const std::string archive = At("gone/clients.zip");
  Archive("zip", archive, At("clients"));
  for (const std::uint64_t failFrom : {std::uint64_t{0}, fs::file_size(archive) / 2}) {
    SCOPED_TRACE(failFrom);
    PageFiles::Held().ServeParts(archive, failFrom);
    WebArchiveReading* reading =
        l2bi_read_archive("clients.zip", 3, 0, static_cast<double>(fs::file_size(archive)), "");
    ASSERT_NE(reading, nullptr);
    std::string problems;
    for (std::uint32_t i = 0; i < l2bi_archive_problem_count(reading); ++i) {
      problems += std::string(l2bi_archive_problem(reading, i)) + "\n";
    }
    EXPECT_NE(problems.find("the browser could not read a part of it"), std::string::npos) << problems;
    EXPECT_LT(l2bi_archive_client_count(reading), 2u);
    l2bi_free_archive_reading(reading);
  }
}

// An archive the page did not read, or whose bytes are no archive, is a problem of its own,
// with its path shown escaped; what is not there is nothing.
TEST_F(ArchiveReadingTest, AnArchiveNotReadIsAProblemOfItsOwn) {
  struct Row {
    const char* name;
    std::int32_t state;
    std::string bytes;
    double size;
    const char* readError;
    std::string problem;
  };
  const Row rows[] = {
      {"larger than the page reads", 1, "", 3e9, "",
       "is 3,000,000,000 bytes, more than the 2,000 MiB this page reads of a file at once: "
       "l2buildinfo-scan reads it"},
      {"the browser could not read it", 2, "", 0, "NotReadableError: The file\x1B went away",
       "could not be read: NotReadableError: The file\\x1B went away"},
      {"no archive at all", 0, "PK is how this note starts\n", 0, "",
       "not an archive or library this program reads: it begins 50 4B 20 69 73 20 68 6F"},
      {"a zip cut short in its signature", 0, "PK\x03\x04", 0, "", "damaged or cut short: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes bytes(row.bytes.begin(), row.bytes.end());
    const std::uint32_t file = PageFiles::Held().Hold(bytes);
    WebArchiveReading* reading = l2bi_read_archive(
        "new\x07.zip", row.state, file, row.state == 0 ? static_cast<double>(bytes.size()) : row.size,
        row.readError);
    ASSERT_NE(reading, nullptr);
    EXPECT_STREQ(l2bi_archive_place(reading), "new\\x07.zip");
    ASSERT_EQ(l2bi_archive_problem_count(reading), 1u);
    EXPECT_EQ(std::string(l2bi_archive_problem(reading, 0)).rfind(row.problem, 0), 0u)
        << l2bi_archive_problem(reading, 0);
    EXPECT_STREQ(l2bi_archive_problem(reading, 1), "");
    EXPECT_EQ(l2bi_archive_client_count(reading), 0u);
    EXPECT_EQ(l2bi_archive_client(reading, 0), nullptr);
    EXPECT_EQ(l2bi_archive_client_size(reading, 0), 0u);
    EXPECT_EQ(l2bi_archive_library_size(reading, 0, 0), -1);
    l2bi_free_archive_reading(reading);
  }
}

// A file given on its own is an archive when libarchive takes it for one, as the scanner
// decides for a file named as a PATH: the formats no list of first bytes tells (cpio, ISO
// 9660, v7 tar, a lzip tar, a zip behind a self-extractor's program), whether read whole or a
// part at a time; a library that is no archive is one (2); anything else is said in the
// scanner's words (0).
TEST_F(ArchiveReadingTest, AFileIsAnArchiveWhenLibarchiveTakesItForOne) {
  const std::string from = At("clients/L2EU-P152-D20140513-a");
  fs::create_directories(At("recognised"));
  const auto made = [&](const std::string& name, const std::string& command) {
    const std::string output = At("recognised/" + name);
    EXPECT_EQ(std::system(("cd '" + from + "' && " + command + " > '" + output + "'").c_str()), 0)
        << command;
    return output;
  };
  // A self-extracting zip: a program's bytes ("MZ" and a PE header) before a zip whose
  // offsets count from the start of the zip (zip -A adjusts them; libarchive takes both).
  const std::string zip = made("plain.zip", "bsdtar -cf - --format zip system");
  Bytes stub = SampleEngine("stub", 1400000000);
  const Bytes zipped = FileBytes(zip);
  stub.insert(stub.end(), zipped.begin(), zipped.end());
  WriteAll(At("recognised/setup.exe"), stub);
  WriteAll(At("recognised/notes.txt"), Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'n', 'o', 't', 'e', 's', '\n'});
  WriteAll(At("recognised/empty"), Bytes{});
  struct Row {
    std::string file;
    std::int32_t kind;
    const char* what;
  };
  const Row rows[] = {
      {made("newc.cpio", "find system | cpio -o -H newc 2>/dev/null"), 1, ""},
      {made("odc.cpio", "bsdtar -cf - --format odc system"), 1, ""},
      {made("disc.iso", "genisoimage -quiet -R -o - system"), 1, ""},
      {made("old.tar", "bsdtar -cf - --format v7 system"), 1, ""},
      {made("tar.lz", "bsdtar -cf - --lzip system"), 1, ""},
      {zip, 1, ""},
      {At("recognised/setup.exe"), 1, ""},
      {At("engine.dll"), 2, ""},
      {At("recognised/notes.txt"), 0,
       "not an archive or library this program reads: it begins 68 65 6C 6C 6F 20 6E 6F \xE2\x80\xA6 "
       "(\"hello no\")"},
      {At("recognised/empty"), 0, "not an archive or library this program reads: an empty file"},
  };
  PageFiles& held = PageFiles::Held();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const Bytes bytes = FileBytes(row.file);
    for (const bool parts : {false, true}) {
      SCOPED_TRACE(parts ? "a part at a time" : "whole");
      if (parts) held.ServeParts(row.file);
      WebArchiveReading* reading =
          parts ? l2bi_recognise_archive("given", 3, 0, static_cast<double>(bytes.size()), "")
                : l2bi_recognise_archive("given", 0, held.Hold(bytes),
                                         static_cast<double>(bytes.size()), "");
      ASSERT_NE(reading, nullptr);
      EXPECT_EQ(l2bi_archive_kind(reading), row.kind);
      EXPECT_STREQ(l2bi_archive_problem(reading, 0), row.what);
      EXPECT_EQ(l2bi_archive_problem_count(reading), row.kind == 0 ? 1u : 0u);
      l2bi_free_archive_reading(reading);
    }
  }
  // What the page did not read is read as an archive, whose reading says why.
  for (const std::int32_t state : {1, 2}) {
    WebArchiveReading* reading = l2bi_recognise_archive("given", state, 0, 3e9, "gone");
    EXPECT_EQ(l2bi_archive_kind(reading), 1);
    EXPECT_EQ(l2bi_archive_problem_count(reading), 0u);
    l2bi_free_archive_reading(reading);
  }
}

// A library the archive gave no bytes for has none to hand over: the main module takes the
// archive's reason from the record, and the client's facts say it in its place.
TEST_F(ArchiveReadingTest, ALibraryWithoutBytesIsNotReadForTheArchivesReason) {
  const std::string archive = At("bad/encrypted-core.zip");
  fs::create_directories(At("bad"));
  // Info-ZIP's zip encrypts the entries of one run and adds those of the next as they are.
  ASSERT_EQ(std::system(("cd '" + At("clients/L2EU-P152-D20140513-a/system") + "' && zip -q -P secret '" +
                         archive + "' Core.dll && zip -q '" + archive + "' Engine.dll")
                            .c_str()),
            0);
  PageFiles& held = PageFiles::Held();
  held.ForgetArchived();  // what a test before left
  const Bytes bytes = FileBytes(archive);
  WebArchiveReading* reading =
      l2bi_read_archive("c.zip", 0, held.Hold(bytes), static_cast<double>(bytes.size()), "");
  ASSERT_EQ(l2bi_archive_client_count(reading), 1u);
  EXPECT_GT(l2bi_archive_library_size(reading, 0, 0), 0);
  EXPECT_EQ(l2bi_archive_library_size(reading, 0, 1), -1);
  EXPECT_EQ(l2bi_archive_library_number(reading, 0, 1), -1);
  EXPECT_STREQ(l2bi_archive_library_sha256(reading, 0, 1), "");
  EXPECT_EQ(l2bi_archive_library_size(reading, 0, 2), -1);
  EXPECT_EQ(l2bi_archive_library_number(reading, 0, 2), -1);
  std::vector<Json> shown;
  const Said page = PageSays(bytes, "c.zip", &shown);
  ASSERT_EQ(shown.size(), 1u);
  for (const Json& fact : shown[0]["facts"]) {
    if (fact["key"] == "buildPath") {
      EXPECT_EQ(fact["cause"]["text"], "Core.dll is encrypted in the archive; no password is ever asked for");
    }
  }
  EXPECT_EQ(Json::parse(page.lines[0])["protocolVersion"], 152);
  l2bi_free_archive_reading(reading);
}

// The archive the module reads as it starts, so that the browser compiles its code before a
// person's first archive: a zip Python's zipfile reads whole, each entry's check matching, its
// libraries deflated runs of zeros a few KiB long, and the module's reading of it finding its
// client. A check or a deflated stream written wrong fails both.
TEST_F(ArchiveReadingTest, TheModulesOwnArchiveIsAZipThatOthersReadAndItFindsItsClient) {
  const std::vector<std::uint8_t> zip = WarmUpArchive();
  const std::string path = At("warm-up.zip");
  WriteAll(path, Bytes(zip.begin(), zip.end()));
  const std::string listed = At("warm-up.txt");
  const std::string command =
      "python3 -c 'import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.testzip())\n"
      "for i in z.infolist():\n"
      "    data = z.read(i)\n"
      "    print(i.filename, i.compress_type, len(data), i.compress_size < 8192, not data.strip(b\"\\0\"))' '" +
      path + "' > '" + listed + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes text = FileBytes(listed);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "None\n"
            "system/Core.dll 8 " + std::to_string(kWarmUpCoreSize) + " True True\n"
            "system/Engine.dll 8 " + std::to_string(kWarmUpEngineSize) + " True True\n"
            "system/l2.ini 0 28 True False\n");
  EXPECT_EQ(l2bi_warm_archive_reading(), 1);
}

// Records that are not the archive module's are a sentence, not a crash.
TEST(ArchivedScanTest, ARecordThatIsNotOneIsASentence) {
  WebPage* page = l2bi_open_page();
  const std::string bytes = "not a record";
  WebScanResult* result = l2bi_new_archived_scan(
      page, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_NE(result, nullptr);
  l2bi_scan(result);
  l2bi_make_results(result, 0, 0);
  EXPECT_STREQ(l2bi_result_shown(result), "");
  EXPECT_EQ(std::string(l2bi_result_problem(result)),
            "The page stopped on an unexpected error while getting ready to read the files (the "
            "page's two parts do not fit together: reload the page). l2buildinfo-scan reads the "
            "same files and may say more.");
  l2bi_free_result(result);
  l2bi_free_page(page);
}

}  // namespace
}  // namespace l2bi
