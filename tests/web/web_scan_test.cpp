// The page's C entry points, called natively as its script calls them: the choice of the
// libraries among dropped paths, the scan, the texts cut for showing, and every failure
// turned into a sentence.
#include "web/web_scan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/built_in_releases.h"
#include "client/client_identity.h"
#include "client/client_json.h"
#include "report/plain_text.h"
#include "support/pe_builder.h"
#include "support/worked_example.h"
#include "web/dropped_heads.h"
#include "web/guarded_step.h"
#include "web/shown_client.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;

const std::string kOutOfMemoryAdvice =
    ": a web page has far less memory than a program has. l2buildinfo-scan reads the same "
    "files without that limit.";
const std::string kUnexpectedAdvice = ". l2buildinfo-scan reads the same files and may say more.";

TEST(GuardedStepTest, WhateverAStepThrowsBecomesASentence) {
  struct Case {
    const char* name;
    std::function<void()> step;
    std::string sentence;  // "" when the step succeeds
  };
  const std::string longWhat(1000, 'w');
  const Case cases[] = {
      {"returns", [] {}, ""},
      {"memory runs out", [] { throw std::bad_alloc(); },
       "This tab ran out of memory making the JSON line" + kOutOfMemoryAdvice},
      {"a standard exception", [] { throw std::length_error("basic_string"); },
       "The page stopped on an unexpected error while making the JSON line (basic_string)" +
           kUnexpectedAdvice},
      {"an exception that says nothing", [] { throw std::runtime_error(""); },
       "The page stopped on an unexpected error while making the JSON line" + kUnexpectedAdvice},
      // What the page used to show for this was the thrown object's address.
      {"not an exception at all", [] { throw 1074871088; },
       "The page stopped on an unexpected error while making the JSON line" + kUnexpectedAdvice},
      {"a very long message", [&] { throw std::runtime_error(longWhat); },
       "The page stopped on an unexpected error while making the JSON line (" +
           std::string(120, 'w') + ")" + kUnexpectedAdvice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepProblem problem;
    EXPECT_EQ(RunGuarded("making the JSON line", problem, c.step), c.sentence.empty());
    EXPECT_EQ(problem.empty(), c.sentence.empty());
    EXPECT_EQ(problem.text(), c.sentence);
  }
}

TEST(GuardedStepTest, TheFirstFailureIsTheOneDescribed) {
  StepProblem problem;
  RunGuarded("reading the files", problem, [] { throw std::bad_alloc(); });
  RunGuarded("making info.txt", problem, [] { throw std::logic_error("later"); });
  EXPECT_EQ(problem.text(), "This tab ran out of memory reading the files" + kOutOfMemoryAdvice);
}

TEST(CutUtf8Test, CutsWholeCharactersAndCountsThemAll) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string start;
    std::size_t characters;
    bool cut;
  };
  const Case cases[] = {
      {"", 3, "", 0, false},
      {"abc", 3, "abc", 3, false},
      {"abcd", 3, "abc", 4, true},
      // é is two bytes, € three, 𝄞 four: a cut never splits one.
      {"a\xC3\xA9\xE2\x82\xAC", 3, "a\xC3\xA9\xE2\x82\xAC", 3, false},
      {"a\xC3\xA9\xE2\x82\xAC" "b", 2, "a\xC3\xA9", 4, true},
      {"\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E", 1, "\xF0\x9D\x84\x9E", 2, true},
      // Bytes that are not UTF-8 each count as one, as the JSON line replaces each.
      {"\xE9\xE9\xE9", 2, "\xE9\xE9", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CutText cut = CutUtf8(c.text, c.limit);
    EXPECT_EQ(cut.start, c.start);
    EXPECT_EQ(cut.characters, c.characters);
    EXPECT_EQ(cut.cut, c.cut);
  }
}

// Digests as the page hands them over.
const char kEngineDigest[] = "b7b5e7c15a20db1c6cc95738c765de644d541ef50cab79b9d330166ef259a483";
const char kCoreDigest[] = "261a5ba96683c9de54cfef5577e3a25f3ec08ec8e014052f07a6d014b2b82719";

TEST(ShownClientTest, ShortTextsAreShownAsTheJsonLineHasThem) {
  ClientFiles files{"client/system", "client/system/Engine.dll", "client/system/Core.dll"};
  ClientFacts facts;
  facts.protocolText = "Protocol \xE9 152";
  facts.protocolVersion = 152;
  facts.buildTimestamp = 1400000000;
  facts.coreInspected = true;
  facts.buildPath = kWorkedPath;
  facts.problems = {"the protocol text holds no usable version number"};
  facts.engineLibrary = LibraryFacts{"E:\\pdb\\Engine.pdb", 1400000100, "1, 0", "2.5", "L2", kEngineDigest};
  facts.coreLibrary = LibraryFacts();
  facts.fileCiphers = {{413, 212}, {121, 3}};
  const std::vector<Release> catalogue = BuiltInReleases();
  const ClientIdentity identity = IdentifyClient(catalogue, files.folder, facts);
  const std::string line = ClientJsonLine(files, facts, identity, true);
  const Json shown = Json::parse(ShownClientJson(files, facts, identity, true, &line));
  EXPECT_EQ(shown["facts"], Json::parse(line));
  EXPECT_EQ(shown["jsonLine"], line);
  EXPECT_EQ(shown["cut"], Json::object());
  EXPECT_EQ(shown["debugDates"], Json::parse(R"({"engine":"2014-05-13T16:55:00Z","core":null})"));
  EXPECT_EQ(shown["folderClaim"], nullptr);
  EXPECT_EQ(Json::parse(ShownClientJson(files, facts, identity, true, nullptr))["jsonLine"], nullptr);
}

TEST(ShownClientTest, LongTextsAreCutAndTheirLengthsGiven) {
  const std::string cyrillic = "\xD0\x96";  // Ж, two bytes in UTF-8
  std::string longFolder;
  for (int i = 0; i < 400; ++i) longFolder += cyrillic;
  ClientFiles files{longFolder, longFolder + "/Engine.dll", std::nullopt};
  ClientFacts facts;
  // Library texts are bytes: each is one character, \xE9 as é.
  facts.protocolText = "Protocol 152 " + std::string(1000, '\xE9');
  facts.buildTimestamp = 1400000000;
  facts.buildPath = std::string(301, 'p');
  facts.problems = {"short", std::string(kShownCharacters, 'q'), std::string(500, 'r')};
  // A library's path is bytes like the protocol text; its version strings are UTF-8.
  facts.engineLibrary = LibraryFacts();
  facts.engineLibrary->pdbPath = std::string(400, '\xE9');
  facts.engineLibrary->productName = longFolder;
  facts.engineLibrary->fileVersion = std::string(kShownCharacters, 'v');
  facts.coreLibrary = LibraryFacts();
  facts.coreLibrary->productVersion = std::string(301, '9');
  const std::vector<Release> catalogue = BuiltInReleases();
  const ClientIdentity identity = IdentifyClient(catalogue, files.folder, facts);
  const std::string line = ClientJsonLine(files, facts, identity, false);
  const Json shown = Json::parse(ShownClientJson(files, facts, identity, false, &line));

  const Json& cut = shown["cut"];
  EXPECT_EQ(cut["folder"], 400);
  EXPECT_EQ(cut["engine"], 411);
  EXPECT_FALSE(cut.contains("core"));
  EXPECT_EQ(cut["protocolText"], 1013);
  EXPECT_EQ(cut["buildPath"], 301);
  EXPECT_EQ(cut["problems"], Json::parse("[null, null, 500]"));
  EXPECT_EQ(cut["libraries"],
            Json::parse(R"({"engine":{"pdbPath":400,"productName":400},"core":{"productVersion":301}})"));
  const std::size_t lineCharacters = CutUtf8(line, SIZE_MAX).characters;
  ASSERT_GT(lineCharacters, kShownJsonLineCharacters);
  EXPECT_EQ(cut["jsonLine"], lineCharacters);

  std::string folderStart;
  for (std::size_t i = 0; i < kShownCharacters; ++i) folderStart += cyrillic;
  const Json& shownFacts = shown["facts"];
  EXPECT_EQ(shownFacts["folder"], folderStart);
  EXPECT_EQ(shownFacts["engine"], folderStart);
  EXPECT_EQ(shownFacts["protocolText"],
            Latin1ToUtf8(facts.protocolText->substr(0, kShownCharacters)));
  EXPECT_EQ(shownFacts["buildPath"], std::string(kShownCharacters, 'p'));
  EXPECT_EQ(shownFacts["problems"][1], facts.problems[1]);
  EXPECT_EQ(shownFacts["problems"][2], std::string(kShownCharacters, 'r'));
  EXPECT_EQ(shownFacts["buildDate"], "2014-05-13T16:53:20Z");
  const Json& engineLibrary = shownFacts["libraries"]["engine"];
  EXPECT_EQ(engineLibrary["pdbPath"], Latin1ToUtf8(std::string(kShownCharacters, '\xE9')));
  EXPECT_EQ(engineLibrary["productName"], folderStart);
  EXPECT_EQ(engineLibrary["fileVersion"], *facts.engineLibrary->fileVersion);
  EXPECT_FALSE(engineLibrary.contains("sha256"));
  EXPECT_EQ(shownFacts["libraries"]["core"]["productVersion"], std::string(kShownCharacters, '9'));
  EXPECT_EQ(shown["jsonLine"], CutUtf8(line, kShownJsonLineCharacters).start);
}

// What the page says of the release and of the folder's name, for the built-in catalogue.
TEST(ShownClientTest, TheReleaseAndTheFolderClaimAsSentences) {
  struct Case {
    const char* name;
    std::string folder;
    std::optional<std::uint32_t> version;
    std::uint32_t timestamp;
    const char* verdict;
    std::string sentence;
    Json folderClaim;
    std::size_t problems;
  };
  const Case cases[] = {
      {"one release: 746 in 2007", "c/system", 746, 1181908800, "one",
       "protocol 746 and the build date fit this release", nullptr, 0},
      {"a 2019 engine with 152: several", "c/system", 152, 1560000000, "ambiguous",
       "protocol 152 fits 2 releases that the files could not tell apart", nullptr, 0},
      {"152 built in 2014: the date fits none", "c/system", 152, 1400000000, "dateFitsNone",
       "protocol 152 belongs to 3 releases, but the build date fits none of them", nullptr, 0},
      {"152 built in 2022: Etina's Fate, whose window is open at its end", "c/system", 152,
       1641038400, "one", "protocol 152 and the build date fit this release", nullptr, 0},
      {"a number no entry holds", "c/system", 99999, 1560000000, "unknownNumber",
       "protocol 99999 is not in the catalogue", nullptr, 0},
      {"no number", "c/system", std::nullopt, 1560000000, "noVersion",
       "the files give no protocol version to look up", nullptr, 0},
      {"a folder name that agrees", "L2EU-P746-D20070701-full/system", 746, 1181908800, "one",
       "protocol 746 and the build date fit this release",
       "L2EU-P746-D20070701: agrees with the files", 0},
      {"a folder name that disagrees", "L2EU-P447-D20240327-P-230809/system", 746, 1181908800,
       "one", "protocol 746 and the build date fit this release",
       "L2EU-P447-D20240327: the files disagree (see the problems)", 1},
      {"a folder name and no number to hold against it", "L2EU-P447-D20240327/system", std::nullopt,
       1181908800, "noVersion", "the files give no protocol version to look up",
       "L2EU-P447-D20240327: the files give no protocol version to compare", 0},
  };
  const std::vector<Release> catalogue = BuiltInReleases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientFiles files{c.folder, c.folder + "/Engine.dll", std::nullopt};
    ClientFacts facts;
    facts.protocolText = "Protocol";
    facts.protocolVersion = c.version;
    facts.buildTimestamp = c.timestamp;
    facts.engineLibrary = LibraryFacts();
    const ClientIdentity identity = IdentifyClient(catalogue, files.folder, facts);
    const Json shown = Json::parse(ShownClientJson(files, facts, identity, false, nullptr));
    EXPECT_EQ(shown["release"]["verdict"], c.verdict);
    EXPECT_EQ(shown["release"]["sentence"], c.sentence);
    EXPECT_EQ(shown["folderClaim"], c.folderClaim);
    EXPECT_EQ(facts.problems.size(), c.problems);
    EXPECT_EQ(shown["facts"]["problems"].size(), c.problems);
  }
}

// The paths as the page hands them over: each followed by a zero byte.
std::string PathList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += path + '\0';
  return list;
}

TEST(WebChoiceTest, TheScannersRulesChooseAmongDroppedPaths) {
  struct Case {
    const char* name;
    std::string list;
    int engine;
    int core;
    std::string error;
  };
  const Case cases[] = {
      {"a folder, any case, a Core.dll deeper down",
       PathList({"client/SYSTEM/ENGINE.DLL", "client/SYSTEM/maps/Core.dll", "client/SYSTEM/core.dll"}),
       0, 2, ""},
      {"loose files", PathList({"Core.dll", "l2.ini", "Engine.dll"}), 2, 0, ""},
      {"the exact spelling first", PathList({"s/engine.dll", "s/Engine.dll"}), 1, -1, ""},
      {"the last path without its zero", PathList({"Core.dll"}) + "Engine.dll", 1, 0, ""},
      {"two clients", PathList({"two/a/Engine.dll", "two/b/engine.dll"}), -1, -1,
       "2 files named Engine.dll were given (two/a/Engine.dll, two/b/engine.dll): drop the files "
       "or the system folder of one client at a time."},
      {"no engine", PathList({"Core.dll"}), -1, -1,
       "No Engine.dll among the 1 file given: drop the client's Engine.dll and Core.dll, or its "
       "system folder."},
      {"nothing", "", -1, -1,
       "No Engine.dll among the 0 files given: drop the client's Engine.dll and Core.dll, or its "
       "system folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebChoice* choice = l2bi_choose_client(c.list.data(), static_cast<std::uint32_t>(c.list.size()));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(l2bi_choice_engine(choice), c.engine);
    EXPECT_EQ(l2bi_choice_core(choice), c.core);
    EXPECT_EQ(l2bi_choice_error(choice), c.error);
    l2bi_free_choice(choice);
  }
}

// The head of an encrypted file: "Lineage2Ver" and the number's three digits, UTF-16LE,
// then whatever the file holds.
std::string Marked(const char* digits, const std::string& rest = "\x8A\x1F") {
  std::string head;
  for (const char c : std::string("Lineage2Ver") + digits) {
    head += c;
    head += '\0';
  }
  return head + rest;
}

// Heads as the page hands them over: each after a byte that gives its length.
std::string PackedHeads(const std::vector<std::string>& heads) {
  std::string packed;
  for (const std::string& head : heads) packed += static_cast<char>(head.size()) + head;
  return packed;
}

TEST(DroppedHeadsTest, TheFilesOfTheClientsFolderAndOfASystemFolderInIt) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string folder;
    std::optional<std::size_t> engine, core;
    std::vector<std::size_t> heads;
  };
  const Case cases[] = {
      {"a dropped client root: its system folder's files, not deeper ones, not the libraries",
       {"c/system/Engine.dll", "c/system/l2.ini", "c/system/Core.dll", "c/system/maps/x.dat",
        "c/l2.exe", "c/system/skill.dat"},
       "c/system", 0, 2, {1, 5}},
      {"loose files, with a system folder dropped beside them in another case",
       {"Engine.dll", "notes.txt", "SYSTEM/l2.ini", "System/deeper/a.dat", "other/l2.ini"},
       "", 0, std::nullopt, {1, 2}},
      {"a root that holds the engine itself: its files and its system folder's",
       {"c/Engine.dll", "c/Core.dll", "c/l2.ini", "c/system/a.dat", "c/systems/b.dat", "c/sys/c.dat"},
       "c", 0, 1, {2, 3}},
      {"a folder name that only starts like the client's is another folder",
       {"c/system/Engine.dll", "c/system2/a.dat", "c/systemX", "c/system/b.dat"},
       "c/system", 0, std::nullopt, {3}},
      {"nothing but the libraries", {"Engine.dll", "Core.dll"}, "", 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CipherHeadFiles(c.paths, c.folder, c.engine, c.core), c.heads);
  }
}

TEST(DroppedHeadsTest, EachMarkedHeadCountsUnderItsNumber) {
  struct Case {
    const char* name;
    std::string packed;
    std::map<std::uint32_t, std::uint32_t> ciphers;
  };
  const std::string mark413 = Marked("413");
  const Case cases[] = {
      {"marked, unmarked and unread files",
       PackedHeads({mark413, "MZ\x90", Marked("413"), "", Marked("121"), std::string(28, '\0')}),
       {{121, 1}, {413, 2}}},
      {"a head of exactly the mark, nothing after it", PackedHeads({mark413.substr(0, 28)}), {{413, 1}}},
      {"a head one byte short of the mark", PackedHeads({mark413.substr(0, 27)}), {}},
      {"a digit that is not one", PackedHeads({Marked("4x3")}), {}},
      // The last head says 30 bytes and 20 follow: what there is counts, and is too short.
      {"a last head cut short", PackedHeads({mark413}) + "\x1E" + mark413.substr(0, 20), {{413, 1}}},
      {"a length byte and nothing after it", PackedHeads({mark413}) + "\x1C", {{413, 1}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::uint32_t, std::uint32_t> ciphers;
    CountCipherHeads(reinterpret_cast<const std::uint8_t*>(c.packed.data()), c.packed.size(), ciphers);
    EXPECT_EQ(ciphers, c.ciphers);
  }
}

std::uint32_t Size(const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// A library's bytes as the page hands them to the scan: in a malloc'd buffer.
std::uint8_t* Malloced(const Bytes& bytes) {
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

struct Scanned {
  Json shown;
  std::string problem;
  std::optional<std::string> jsonLine;
  std::optional<std::string> infoTxt;
};

// The result's texts as they are now.
Scanned ReadOut(const WebScanResult* result) {
  Scanned scanned;
  const std::string shown = l2bi_result_shown(result);
  if (!shown.empty()) scanned.shown = Json::parse(shown);
  scanned.problem = l2bi_result_problem(result);
  if (const std::uint8_t* json = l2bi_result_json(result)) {
    scanned.jsonLine.emplace(reinterpret_cast<const char*>(json), l2bi_result_json_size(result));
  }
  if (const std::uint8_t* info = l2bi_result_info_txt(result)) {
    scanned.infoTxt.emplace(reinterpret_cast<const char*>(info), l2bi_result_info_txt_size(result));
  }
  return scanned;
}

WebChoice* Choose(const std::vector<std::string>& paths) {
  const std::string list = PathList(paths);
  return l2bi_choose_client(list.data(), static_cast<std::uint32_t>(list.size()));
}

// What the page hands over after the scan: the digests, if the browser took them.
struct Digests {
  std::int32_t withHashes = 0;
  const char* engine = nullptr;
  const char* core = nullptr;
};

// Chooses among `paths`, scans the chosen engine and core, given as bytes or, when
// `engine` is null, by `engineReadError`, adds `digests` and makes the complete results;
// the result's texts read out and the result freed.
Scanned ChooseAndScan(const std::vector<std::string>& paths, const Bytes* engine,
                      const char* engineReadError, const Bytes* core, Digests digests = {}) {
  WebChoice* choice = Choose(paths);
  WebScanResult* result = l2bi_scan(
      choice, engine ? Malloced(*engine) : nullptr, engine ? Size(*engine) : 0, engineReadError,
      core ? Malloced(*core) : nullptr, core ? Size(*core) : 0, "");
  l2bi_free_choice(choice);
  if (digests.withHashes) l2bi_set_digests(result, digests.withHashes, digests.engine, digests.core);
  l2bi_make_results(result, 1);
  Scanned scanned = ReadOut(result);
  l2bi_free_result(result);
  return scanned;
}

TEST(WebScanTest, ScansTheChosenLibraries) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const Scanned scanned = ChooseAndScan({"c/system/core.DLL", "c/system/Engine.dll"}, &engine, "", &core);
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  ASSERT_TRUE(scanned.jsonLine);
  const Json line = Json::parse(*scanned.jsonLine);
  EXPECT_EQ(line["folder"], "c/system");
  EXPECT_EQ(line["engine"], "c/system/Engine.dll");
  EXPECT_EQ(line["core"], "c/system/core.DLL");
  EXPECT_EQ(line["protocolVersion"], 152);
  EXPECT_EQ(line["problems"], Json::array());
  EXPECT_EQ(scanned.shown["facts"], line);
}

TEST(WebScanTest, ALongProtocolTextIsShownCutAndKeptWhole) {
  const std::string text = "Protocol 152 " + std::string(4 << 20, 'x');
  const Bytes engine = SampleEngine(text, 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const Scanned scanned = ChooseAndScan({"Engine.dll", "Core.dll"}, &engine, "", &core);
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  ASSERT_TRUE(scanned.jsonLine);
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["protocolText"], text);
  EXPECT_EQ(scanned.shown["facts"]["protocolText"], text.substr(0, kShownCharacters));
  EXPECT_EQ(scanned.shown["cut"]["protocolText"], text.size());
  EXPECT_EQ(scanned.shown["cut"]["jsonLine"], scanned.jsonLine->size());
}

TEST(WebScanTest, ALibraryThePageCouldNotReadIsItsProblem) {
  const Bytes core = SampleCore(kWorkedPath);
  const Scanned scanned = ChooseAndScan({"Engine.dll", "Core.dll"}, nullptr,
                                        "does not fit in this tab's memory", &core);
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, std::nullopt);
  EXPECT_EQ(scanned.shown["facts"]["problems"],
            Json::array({"Engine.dll does not fit in this tab's memory"}));
  EXPECT_EQ(scanned.shown["facts"]["buildPath"], kWorkedPath);
}

TEST(WebScanTest, AScanWithoutAChosenEngineIsASentenceAndFreesTheBytes) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const std::string list = PathList({"Core.dll"});
  WebChoice* choice = l2bi_choose_client(list.data(), static_cast<std::uint32_t>(list.size()));
  for (WebChoice* given : {choice, static_cast<WebChoice*>(nullptr)}) {
    // The sanitizer build reports the buffers as leaks if the scan does not free them.
    WebScanResult* result =
        l2bi_scan(given, Malloced(engine), Size(engine), "", Malloced(engine), Size(engine), "");
    // The later steps find nothing to add to.
    l2bi_set_digests(result, 1, kEngineDigest, kCoreDigest);
    const std::string heads = PackedHeads({Marked("413")});
    l2bi_count_file_heads(result, reinterpret_cast<const std::uint8_t*>(heads.data()),
                          static_cast<std::uint32_t>(heads.size()));
    l2bi_make_results(result, 1);
    EXPECT_STREQ(l2bi_result_shown(result), "");
    EXPECT_EQ(l2bi_result_problem(result),
              "The page stopped on an unexpected error while reading the files (no engine "
              "library was chosen)" + kUnexpectedAdvice);
    EXPECT_EQ(l2bi_result_json(result), nullptr);
    EXPECT_EQ(l2bi_result_info_txt(result), nullptr);
    l2bi_free_result(result);
  }
  l2bi_free_choice(choice);
}

// The page's steps in its order: choose, scan, show the release; add the browser's digests;
// count the heads of the other files; make the complete results. Each step's results are
// read out as the page reads them.
TEST(WebScanTest, TheStepsAddTheDigestsAndTheFileCipherToTheRelease) {
  const std::string folder = "L2EU-P152-D20140601-full/system";
  WebChoice* choice = Choose({folder + "/Engine.dll", folder + "/l2.ini", folder + "/Core.dll",
                              folder + "/maps/17_21.unr", folder + "/skillname-e.dat",
                              "L2EU-P152-D20140601-full/l2.exe", folder + "/readme.txt"});
  ASSERT_STREQ(l2bi_choice_error(choice), "");
  std::vector<std::int32_t> heads;
  for (std::uint32_t i = 0; i < l2bi_choice_head_count(choice); ++i) {
    heads.push_back(l2bi_choice_head(choice, i));
  }
  EXPECT_EQ(heads, (std::vector<std::int32_t>{1, 4, 6}));
  EXPECT_EQ(l2bi_choice_head(choice, 3), -1);
  EXPECT_EQ(l2bi_file_head_size(), 28u);

  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  WebScanResult* result = l2bi_scan(choice, Malloced(engine), Size(engine), "",
                                    Malloced(core), Size(core), "");
  l2bi_free_choice(choice);
  Scanned scanned = ReadOut(result);
  EXPECT_EQ(scanned.shown, Json());  // nothing made yet

  // The first answer: the release and the facts, no digests, no JSON line yet.
  l2bi_make_results(result, 0);
  scanned = ReadOut(result);
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  EXPECT_EQ(scanned.jsonLine, std::nullopt);
  const Json& facts = scanned.shown["facts"];
  EXPECT_FALSE(facts["libraries"]["engine"].contains("sha256"));
  EXPECT_EQ(facts["folderClaim"], Json::parse(R"({"region":"L2EU","protocol":152,"date":"2014-06-01"})"));
  EXPECT_EQ(scanned.shown["folderClaim"], "L2EU-P152-D20140601: agrees with the files");
  ASSERT_FALSE(facts["releases"].empty());
  for (const Json& release : facts["releases"]) {
    const Json& protocols = release["protocols"];
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), 152), protocols.end()) << release;
  }
  EXPECT_EQ(facts["fileCiphers"], Json::object());
  EXPECT_EQ(scanned.shown["jsonLine"], nullptr);

  l2bi_set_digests(result, 1, kEngineDigest, kCoreDigest);
  l2bi_make_results(result, 0);
  scanned = ReadOut(result);
  EXPECT_EQ(scanned.shown["facts"]["libraries"]["engine"]["sha256"], kEngineDigest);
  EXPECT_EQ(scanned.shown["facts"]["libraries"]["core"]["sha256"], kCoreDigest);
  EXPECT_EQ(scanned.jsonLine, std::nullopt);

  const std::string packed = PackedHeads({Marked("413"), Marked("413"), "plain text\n"});
  l2bi_count_file_heads(result, reinterpret_cast<const std::uint8_t*>(packed.data()),
                        static_cast<std::uint32_t>(packed.size()));
  l2bi_make_results(result, 1);
  scanned = ReadOut(result);
  EXPECT_EQ(scanned.problem, "");
  ASSERT_TRUE(scanned.jsonLine);
  const Json line = Json::parse(*scanned.jsonLine);
  EXPECT_EQ(line["fileCiphers"], Json::parse(R"({"413":2})"));
  EXPECT_EQ(line["libraries"]["engine"]["sha256"], kEngineDigest);
  EXPECT_EQ(line["problems"], Json::array());
  EXPECT_EQ(scanned.shown["facts"], line);
  EXPECT_EQ(scanned.shown["jsonLine"], *scanned.jsonLine);

  // Made again, the results are the same: the folder name's claim is not added twice.
  l2bi_make_results(result, 1);
  EXPECT_EQ(ReadOut(result).shown, scanned.shown);
  l2bi_free_result(result);
}

// A folder name that the files contradict is one problem, however often the results are
// made; and the release is matched again once the digests are in.
TEST(WebScanTest, TheFolderNamesProblemIsAddedOnce) {
  WebChoice* choice = Choose({"L2EU-P447-D20240327-P-230809/system/Engine.dll"});
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  WebScanResult* result = l2bi_scan(choice, Malloced(engine), Size(engine), "", nullptr, 0, "");
  l2bi_free_choice(choice);
  l2bi_make_results(result, 0);
  l2bi_set_digests(result, 1, kEngineDigest, nullptr);
  l2bi_make_results(result, 0);
  l2bi_make_results(result, 1);
  const Scanned scanned = ReadOut(result);
  ASSERT_TRUE(scanned.jsonLine);
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["problems"],
            Json::array({"no Core.dll beside Engine.dll",
                         "the folder name says protocol 447, the files say 152"}));
  l2bi_free_result(result);
}

// The digests reach the JSON line as the scanner's --hash gives them: only for a library
// whose bytes were read, and only when the browser could take them at all.
TEST(WebScanTest, DigestsAreKeptOnlyForLibrariesRead) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const Bytes empty;
  const Json none = nullptr;
  struct Case {
    const char* name;
    const Bytes* engine;
    const char* engineReadError;
    const Bytes* core;
    Digests digests;
    Json engineSha256;  // without hashes the member is not there at all
    Json coreSha256;
  };
  const Case cases[] = {
      {"both read and hashed", &engine, "", &core, {1, kEngineDigest, kCoreDigest}, kEngineDigest,
       kCoreDigest},
      {"no Web Crypto: no member", &engine, "", &core, {0, nullptr, nullptr}, none, none},
      {"the engine not read: none for it, whatever is given", nullptr, "is too large", &core,
       {1, kEngineDigest, kCoreDigest}, none, kCoreDigest},
      {"an empty core file, as the scanner hashes none", &engine, "", &empty,
       {1, kEngineDigest, kCoreDigest}, kEngineDigest, none},
      {"a digest that is not 64 lower-case hex digits", &engine, "", &core,
       {1, "B7B5E7C15A20DB1C6CC95738C765DE644D541EF50CAB79B9D330166EF259A483", "abc"}, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned scanned =
        ChooseAndScan({"Engine.dll", "Core.dll"}, c.engine, c.engineReadError, c.core, c.digests);
    ASSERT_TRUE(scanned.jsonLine);
    const Json libraries = Json::parse(*scanned.jsonLine)["libraries"];
    for (const auto& [name, expected] : {std::pair{"engine", c.engineSha256}, std::pair{"core", c.coreSha256}}) {
      SCOPED_TRACE(name);
      if (!c.digests.withHashes) {
        EXPECT_FALSE(libraries[name].contains("sha256"));
      } else {
        EXPECT_EQ(libraries[name]["sha256"], expected);
      }
    }
  }
}

// A file named Engine.dll that is an encrypted file, not a library: its head counts like any
// other file's, as the scanner counts every file of the folder.
TEST(WebScanTest, TheLibrariesOwnHeadsCount) {
  const std::string marked = Marked("413", std::string(100, '\x55'));
  const Bytes engine(marked.begin(), marked.end());
  const Scanned scanned = ChooseAndScan({"Engine.dll"}, &engine, "", nullptr);
  ASSERT_TRUE(scanned.jsonLine);
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["fileCiphers"], Json::parse(R"({"413":1})"));
}

}  // namespace
}  // namespace l2bi
