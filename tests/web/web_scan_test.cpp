// The page's C entry points, called natively as its script calls them: the clients among the
// paths given, in the scanner's order; the user's catalogue handed from the catalogue module
// to the main module; the scan of bytes the page holds; the answer as the page shows it, long
// texts cut; and every failure turned into a sentence.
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
#include "catalogue/catalogue_file.h"
#include "catalogue/source_address.h"
#include "client/client_answer.h"
#include "client/client_json.h"
#include "client/game_libraries.h"
#include "report/plain_text.h"
#include "support/page_calls.h"
#include "support/pe_builder.h"
#include "support/worked_example.h"
#include "web/held_page_files.h"
#include "web/catalogue_reading.h"
#include "web/choice_sentences.h"
#include "web/dropped_heads.h"
#include "web/guarded_step.h"
#include "web/page_file.h"
#include "web/page_text.h"
#include "web/release_records.h"
#include "web/scan_results.h"
#include "web/server_reading.h"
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


// ---- The page's files, as its script holds them

TEST(PageFileTest, EachReadGivesTheBytesAtItsOffsetUpToTheEndOfItsBlock) {
  constexpr std::uint32_t kBlock = PageFileSource::kBlockSize;
  Bytes bytes(3 * kBlock + 1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  struct Case {
    std::uint64_t offset;
    std::uint32_t wanted;
    std::uint32_t given;
  };
  const Case cases[] = {
      {0, 1, 1},
      {0, 3 * kBlock, kBlock},                  // never past the block
      {kBlock - 1, 10, 1},                      // the block's last byte
      {kBlock, 10, 10},                         // the next block's first
      {2 * kBlock + 100, kBlock, kBlock - 100},
      {3 * kBlock, kBlock, 1000},               // the last block is short
      {size - 1, 5, 1},
      {size, 1, 0},                             // at the end: nothing
      {std::uint64_t{1} << 33, 1, 0},
      {5, 0, 0},
  };
  PageFiles& held = PageFiles::Held();
  PageFileSource source(held.Hold(bytes), size);
  EXPECT_EQ(source.size(), size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const ByteSpan span = source.Read(c.offset, c.wanted);
    ASSERT_EQ(span.size, c.given);
    if (c.given > 0) {
      EXPECT_TRUE(std::equal(span.data, span.data + span.size, bytes.begin() + c.offset));
    }
  }
  // Reads within the block copied last copy nothing more.
  source.Read(kBlock + 5, 4);
  const std::uint64_t copied = held.copied;
  for (std::uint32_t at = kBlock + 10; at < 2 * kBlock; at += 4096) source.Read(at, 16);
  EXPECT_EQ(held.copied, copied);
  EXPECT_EQ(source.failure(), "");
}

// ---- The files given

// The paths as the page hands them over: each followed by a zero byte.
std::string PathList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += path + '\0';
  return list;
}

WebChoice* ChooseAmong(const std::string& list) {
  return l2bi_choose(list.data(), static_cast<std::uint32_t>(list.size()));
}

WebChoice* Choose(const std::vector<std::string>& paths) { return ChooseAmong(PathList(paths)); }

TEST(WebChoiceTest, TheClientsAndCatalogueFilesAmongThePathsGiven) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<int> engines;  // each client's, in the order given back
    std::vector<int> cores;
    std::vector<int> catalogues;
    std::string error;
  };
  const Case cases[] = {
      {"a folder, any case, a Core.dll deeper down",
       PathList({"client/SYSTEM/ENGINE.DLL", "client/SYSTEM/maps/Core.dll", "client/SYSTEM/core.dll"}),
       {0}, {2}, {}, ""},
      {"loose files", PathList({"Core.dll", "l2.ini", "Engine.dll"}), {2}, {0}, {}, ""},
      {"the exact spelling first", PathList({"s/engine.dll", "s/Engine.dll"}), {1}, {-1}, {}, ""},
      {"the last path without its zero", PathList({"Core.dll"}) + "Engine.dll", {1}, {0}, {}, ""},
      // The scanner's order: "" (loose files), then by folder, component by component.
      {"several clients, in the scanner's order",
       PathList({"a-b/Engine.dll", "a/b/Engine.dll", "a/Engine.dll", "Engine.dll", "B/Engine.dll",
                 "a/b/Core.dll", "a/b/c/ENGINE.DLL"}),
       {3, 4, 2, 1, 6, 0}, {-1, -1, -1, 5, -1, -1}, {}, ""},
      {"catalogue files given on their own, any case, not those inside a folder",
       PathList({"releases.toml", "c/system/Engine.dll", "MINE.TOML", "c/releases.toml", ".toml",
                 "notes.toml.txt"}),
       {1}, {-1}, {0, 2}, ""},
      {"a catalogue file alone", PathList({"releases.toml"}), {}, {}, {0}, ""},
      {"no engine", PathList({"Core.dll"}), {}, {}, {},
       "No Engine.dll among the 1 file given: drop the client's Engine.dll and Core.dll, or its "
       "system folder."},
      {"nothing", "", {}, {}, {},
       "No Engine.dll among the 0 files given: drop the client's Engine.dll and Core.dll, or its "
       "system folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebChoice* choice = ChooseAmong(c.list);
    ASSERT_NE(choice, nullptr);
    std::vector<int> engines, cores, catalogues;
    for (std::uint32_t i = 0; i < l2bi_choice_client_count(choice); ++i) {
      engines.push_back(l2bi_choice_engine(choice, i));
      cores.push_back(l2bi_choice_core(choice, i));
    }
    for (std::uint32_t i = 0; i < l2bi_choice_catalogue_count(choice); ++i) {
      catalogues.push_back(l2bi_choice_catalogue(choice, i));
    }
    EXPECT_EQ(engines, c.engines);
    EXPECT_EQ(cores, c.cores);
    EXPECT_EQ(catalogues, c.catalogues);
    EXPECT_EQ(l2bi_choice_error(choice), c.error);
    // Past the end: nothing.
    const auto clients = l2bi_choice_client_count(choice);
    EXPECT_EQ(l2bi_choice_engine(choice, clients), -1);
    EXPECT_EQ(l2bi_choice_core(choice, clients), -1);
    EXPECT_EQ(l2bi_choice_head_count(choice, clients), 0u);
    EXPECT_EQ(l2bi_choice_catalogue(choice, l2bi_choice_catalogue_count(choice)), -1);
    l2bi_free_choice(choice);
  }
}

// The components of a folder path, the order a folder walk that lists each folder's entries
// in byte order and goes into each before the next gives: an independent account of the
// scanner's order.
std::vector<std::string> Components(const std::string& folder) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= folder.size() && !folder.empty()) {
    const std::size_t slash = std::min(folder.find('/', at), folder.size());
    parts.push_back(folder.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

TEST(WebChoiceTest, FoldersAreOrderedComponentByComponentAsTheScannerWalksThem) {
  // Where a plain comparison of the paths differs: '-' (2D) and ' ' (20) sort before '/'
  // (2F); bytes above 7F after ASCII; upper case before lower.
  const std::vector<std::string> expected = {
      "", "A", "B/system", "a", "a/b", "a/b/c", "a/system", "a b", "a-b", "z", "\xC3\xA4/system"};
  std::vector<std::string> folders = expected;
  std::reverse(folders.begin(), folders.end());
  std::sort(folders.begin(), folders.end(), FolderBefore);
  EXPECT_EQ(folders, expected);
  std::vector<std::string> byComponents = expected;
  std::sort(byComponents.begin(), byComponents.end(), [](const std::string& a, const std::string& b) {
    return Components(a) < Components(b);
  });
  EXPECT_EQ(byComponents, expected);
  for (const std::string& folder : expected) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(FolderBefore(folder, folder));
  }

  // The clients of the same folders, handed over in any order, come back in this one.
  std::vector<std::string> paths;
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
    paths.push_back(it->empty() ? "Engine.dll" : *it + "/Engine.dll");
  }
  WebChoice* choice = Choose(paths);
  ASSERT_EQ(l2bi_choice_client_count(choice), expected.size());
  for (std::uint32_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(paths[static_cast<std::size_t>(l2bi_choice_engine(choice, i))],
              expected[i].empty() ? "Engine.dll" : expected[i] + "/Engine.dll");
  }
  l2bi_free_choice(choice);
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
// ---- One client

// Digests as the page hands them over.
const char kEngineDigest[] = "b7b5e7c15a20db1c6cc95738c765de644d541ef50cab79b9d330166ef259a483";
const char kCoreDigest[] = "261a5ba96683c9de54cfef5577e3a25f3ec08ec8e014052f07a6d014b2b82719";

// A library as the page hands it to the scan: read (its bytes held as a page file), or why not.
struct Given {
  const Bytes* bytes = nullptr;
  std::int32_t state = 0;
  double size = 0;
  const char* readError = "";
};

Given Read(const Bytes& bytes) { return Given{&bytes, 0, static_cast<double>(bytes.size()), ""}; }
Given TooLarge(double size) { return Given{nullptr, 1, size, ""}; }
Given Unreadable(const char* reason) { return Given{nullptr, 2, 0, reason}; }

void Give(WebScanResult* result, std::int32_t library, const Given& given) {
  const std::uint32_t file = given.bytes ? PageFiles::Held().Hold(*given.bytes) : 0;
  l2bi_give_library(result, library, given.state, file, given.size, given.readError);
}

struct Scanned {
  Json shown;
  std::string problem;
  std::optional<std::string> jsonLine;
  std::optional<std::string> infoTxt;
  std::optional<std::string> draftEntry;
};

std::optional<std::string> BytesOf(const std::uint8_t* bytes, std::uint32_t size) {
  if (bytes == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// The result's texts as they are now.
Scanned ReadOut(const WebScanResult* result) {
  Scanned scanned;
  const std::string shown = l2bi_result_shown(result);
  if (!shown.empty()) scanned.shown = Json::parse(shown);
  scanned.problem = l2bi_result_problem(result);
  scanned.jsonLine = BytesOf(l2bi_result_json(result), l2bi_result_json_size(result));
  scanned.infoTxt = BytesOf(l2bi_result_info_txt(result), l2bi_result_info_txt_size(result));
  scanned.draftEntry =
      BytesOf(l2bi_result_draft_entry(result), l2bi_result_draft_entry_size(result));
  return scanned;
}

// What the page hands over after the scan: the digests, if the browser took them.
struct Digests {
  std::int32_t withHashes = 0;
  const char* engine = nullptr;
  const char* core = nullptr;
};

// The page's first steps for client `client` of `choice`: a scan against the catalogue in
// force in `page`, its libraries given, and scanned.
WebScanResult* StartScan(const WebPage* page, const WebChoice* choice, std::uint32_t client,
                         const Given& engine, const std::optional<Given>& core) {
  WebScanResult* result = l2bi_new_scan(page, choice, client);
  Give(result, 0, engine);
  if (core) Give(result, 1, *core);
  l2bi_scan(result);
  return result;
}

// The page's fresh tab, closed when the test ends.
struct Tab {
  WebPage* page = l2bi_open_page();
  ~Tab() { l2bi_free_page(page); }
};

// Chooses among `paths`, scans the first client with `engine` and `core`, adds `digests`
// and makes the complete results; the result's texts read out and the result freed.
Scanned ChooseAndScan(const std::vector<std::string>& paths, const Given& engine,
                      const std::optional<Given>& core, Digests digests = {},
                      const WebPage* page = nullptr) {
  Tab tab;
  WebChoice* choice = Choose(paths);
  WebScanResult* result = StartScan(page ? page : tab.page, choice, 0, engine, core);
  l2bi_free_choice(choice);
  if (digests.withHashes) l2bi_set_digests(result, digests.withHashes, digests.engine, digests.core);
  l2bi_make_results(result, 0, 0);
  Scanned scanned = ReadOut(result);
  l2bi_free_result(result);
  return scanned;
}

// The shown fact with `key`, or null.
const Json* Fact(const Json& shown, const std::string& key) {
  for (const Json& fact : shown["facts"]) {
    if (fact["key"] == key) return &fact;
  }
  return nullptr;
}

// The texts of the shown facts by key, and of the problems.
std::map<std::string, std::string> FactTexts(const Json& shown) {
  std::map<std::string, std::string> texts;
  for (const Json& fact : shown["facts"]) texts[fact["key"]] = fact["text"]["text"];
  return texts;
}

std::vector<std::string> ProblemTexts(const Json& shown) {
  std::vector<std::string> texts;
  for (const Json& problem : shown["problems"]) texts.push_back(problem["text"]);
  return texts;
}

TEST(WebScanTest, ScansTheChosenLibrariesAndShowsTheAnswer) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const Scanned scanned =
      ChooseAndScan({"c/system/core.DLL", "c/system/Engine.dll"}, Read(engine), Read(core));
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  ASSERT_TRUE(scanned.jsonLine);
  const Json line = Json::parse(*scanned.jsonLine);
  EXPECT_EQ(line["folder"], "c/system");
  EXPECT_EQ(line["engine"], "c/system/Engine.dll");
  EXPECT_EQ(line["core"], "c/system/core.DLL");
  EXPECT_EQ(line["protocolVersion"], 152);
  EXPECT_EQ(line["problems"], Json::array());

  const Json& shown = scanned.shown;
  EXPECT_EQ(shown["folder"], Json::parse(R"({"text":"c/system"})"));
  EXPECT_EQ(shown["files"], Json::parse(R"([{"text":"c/system/Engine.dll"},{"text":"c/system/core.DLL"}])"));
  const std::map<std::string, std::string> facts = FactTexts(shown);
  EXPECT_EQ(facts.at("protocol"), "152");
  EXPECT_EQ(facts.at("protocolText"), "\"Protocol 152\"") << "the text says no more than its digits";
  EXPECT_EQ(facts.at("buildPath"), kWorkedPath);
  EXPECT_EQ(shown["problems"], Json::array());
  EXPECT_EQ(shown["noProblems"], "None: every fact was read.");
  EXPECT_EQ(shown["withProblems"], false);
  // The release as the built-in catalogue answers, as in the JSON line: its name when it is
  // one release, otherwise the verdict's heading.
  ASSERT_GE(line["releases"].size(), 1u);
  const bool one = line["verdict"] == "one" ||
                   (line["verdict"] == "exact" && line["releases"].size() == 1);
  EXPECT_EQ(shown["release"]["settled"], one);
  const std::string name = one ? std::string(line["releases"][0]["line"]) + " \xC2\xB7 " +
                                     std::string(line["releases"][0]["name"])
                               : std::string(shown["release"]["heading"]);
  if (one) {
    EXPECT_EQ(shown["release"]["heading"],
              name + " \xC2\xB7 " + std::string(line["releases"][0]["confidence"]));
  }
  EXPECT_EQ(shown["row"], Json({{"place", {{"text", "c/system"}}},
                                {"release", shown["release"]["heading"]},
                                {"protocol", "152"},
                                {"built", "2014-05-13"},
                                {"problems", ""}}));
  EXPECT_EQ(shown["announcement"], "Result: " + name + ", protocol 152.");
  EXPECT_EQ(shown["actionNote"], "");
  const CutText cutLine = CutUtf8(*scanned.jsonLine, kShownJsonLineCharacters);
  EXPECT_EQ(shown["jsonLine"]["text"], cutLine.start);
}

// The module's memory never holds a library: of an engine with megabytes after its last
// section, the scan copies the few blocks its headers, exports and text lie in.
TEST(WebScanTest, TheScanCopiesOnlyTheBlocksItReads) {
  Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const std::size_t image = engine.size();
  engine.resize(image + (8u << 20), 0xA5);  // data after the image, which no reader asks for
  const Bytes core = SampleCore(kWorkedPath);
  const std::uint64_t before = PageFiles::Held().copied;
  const Scanned scanned = ChooseAndScan({"Engine.dll", "Core.dll"}, Read(engine), Read(core));
  EXPECT_EQ(FactTexts(scanned.shown).at("protocol"), "152");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  const std::uint64_t copied = PageFiles::Held().copied - before;
  EXPECT_LE(copied, 2 * PageFileSource::kBlockSize + core.size())
      << "of " << engine.size() + core.size() << " bytes";
}

TEST(WebScanTest, ALongProtocolTextIsShownCutAndKeptWhole) {
  const std::string text = "Protocol 152 " + std::string(4 << 20, 'x');
  const Bytes engine = SampleEngine(text, 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const Scanned scanned = ChooseAndScan({"Engine.dll", "Core.dll"}, Read(engine), Read(core));
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  ASSERT_TRUE(scanned.jsonLine);
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["protocolText"], text);
  const Json* shown = Fact(scanned.shown, "protocolText");
  ASSERT_NE(shown, nullptr);
  // The fact is the text in quotes: its first kShownCharacters characters, and its length.
  const std::size_t characters = text.size() + 2;
  EXPECT_EQ((*shown)["text"], Json({{"text", ("\"" + text).substr(0, kShownCharacters)},
                                    {"characters", characters},
                                    {"more", "\xE2\x80\xA6 (" + GroupedNumber(characters) +
                                                 " characters in all)"}}));
  EXPECT_EQ(scanned.shown["jsonLine"]["characters"], CutUtf8(*scanned.jsonLine, SIZE_MAX).characters);
  EXPECT_EQ(scanned.shown["jsonLine"]["text"], scanned.jsonLine->substr(0, kShownJsonLineCharacters));
}

// When a fact cannot be read, the problem that stopped it stands where the fact would be:
// the first problem of its library. A library the page did not read is such a problem.
TEST(WebScanTest, AMissingFactCarriesTheProblemThatStoppedIt) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const std::string text = "not a library\n";
  const Bytes notALibrary(text.begin(), text.end());
  struct Case {
    const char* name;
    Given engine;
    std::optional<Given> core;
    std::string problem;  // the first
    std::map<std::string, std::string> causes;  // of the facts that are missing, by key
  };
  const std::string tooLarge =
      "Engine.dll is 2,147,483,648 bytes, more than the 256 MiB any client library takes, so it "
      "was not read";
  const std::string unreadable = "Core.dll could not be read: NotReadableError: the file changed";
  const std::string notMz = "Engine.dll: no MZ signature: not a Windows library";
  const Case cases[] = {
      {"an engine larger than any library", TooLarge(2147483648.0), Read(core), tooLarge,
       {{"protocol", tooLarge}, {"built", tooLarge}}},
      {"a core the browser could not read", Read(engine),
       Unreadable("NotReadableError: the file changed"), unreadable, {{"buildPath", unreadable}}},
      {"a text file as the engine", Read(notALibrary), Read(core), notMz,
       {{"protocol", notMz}, {"built", notMz}}},
      {"no core given", Read(engine), std::nullopt,
       "no Core.dll among the files given beside Engine.dll",
       {{"buildPath", "no Core.dll among the files given beside Engine.dll"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned scanned = ChooseAndScan(c.core ? std::vector<std::string>{"Engine.dll", "Core.dll"}
                                                 : std::vector<std::string>{"Engine.dll"},
                                          c.engine, c.core);
    const std::vector<std::string> problems = ProblemTexts(scanned.shown);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front(), c.problem);
    std::map<std::string, std::string> causes;
    for (const Json& fact : scanned.shown["facts"]) {
      if (fact["state"] != "missing" || fact["cause"].is_null()) continue;
      causes[fact["key"]] = fact["cause"]["text"];
    }
    EXPECT_EQ(causes, c.causes);
    EXPECT_EQ(scanned.shown["row"]["problems"],
              problems.size() == 1 ? "1 problem" : std::to_string(problems.size()) + " problems");
  }
}

TEST(WebScanTest, AScanOfNoClientOrWithoutItsLibrariesIsASentence) {
  Tab tab;
  WebChoice* choice = Choose({"c/Engine.dll", "c/Core.dll"});
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  struct Case {
    const char* name;
    std::uint32_t client;
    bool giveCore;
    std::string problem;
  };
  const Case cases[] = {
      {"a client that is not there", 1, true,
       "The page stopped on an unexpected error while getting ready to read the files (no such "
       "client was chosen)" + kUnexpectedAdvice},
      {"the core not handed over", 0, false,
       "The page stopped on an unexpected error while reading the files (a library was not "
       "handed over)" + kUnexpectedAdvice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebScanResult* result = StartScan(tab.page, choice, c.client, Read(engine),
                                      c.giveCore ? std::optional<Given>(Read(engine)) : std::nullopt);
    // The later steps find nothing to add to.
    l2bi_set_digests(result, 1, kEngineDigest, kCoreDigest);
    const std::string heads = PackedHeads({Marked("413")});
    l2bi_count_file_heads(result, reinterpret_cast<const std::uint8_t*>(heads.data()),
                          static_cast<std::uint32_t>(heads.size()));
    l2bi_make_results(result, 0, 0);
    const Scanned scanned = ReadOut(result);
    EXPECT_EQ(scanned.shown, Json());
    EXPECT_EQ(scanned.problem, c.problem);
    EXPECT_EQ(scanned.jsonLine, std::nullopt);
    EXPECT_EQ(scanned.infoTxt, std::nullopt);
    EXPECT_EQ(scanned.draftEntry, std::nullopt);
    l2bi_free_result(result);
  }
  l2bi_free_choice(choice);
}

// The page's steps in its order: choose, scan, show the release; add the browser's digests;
// count the heads of the other files; make the complete results. Each step's results are
// read out as the page reads them.
TEST(WebScanTest, TheStepsAddTheDigestsAndTheFileCipherToTheRelease) {
  Tab tab;
  const std::string folder = "L2EU-P152-D20140601-full/system";
  WebChoice* choice = Choose({folder + "/Engine.dll", folder + "/l2.ini", folder + "/Core.dll",
                              folder + "/maps/17_21.unr", folder + "/skillname-e.dat",
                              "L2EU-P152-D20140601-full/l2.exe", folder + "/readme.txt"});
  ASSERT_STREQ(l2bi_choice_error(choice), "");
  std::vector<std::int32_t> heads;
  for (std::uint32_t i = 0; i < l2bi_choice_head_count(choice, 0); ++i) {
    heads.push_back(l2bi_choice_head(choice, 0, i));
  }
  EXPECT_EQ(heads, (std::vector<std::int32_t>{1, 4, 6}));
  EXPECT_EQ(l2bi_choice_head(choice, 0, 3), -1);
  EXPECT_EQ(l2bi_file_head_size(), 28u);

  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  WebScanResult* result = StartScan(tab.page, choice, 0, Read(engine), Read(core));
  l2bi_free_choice(choice);
  Scanned scanned = ReadOut(result);
  EXPECT_EQ(scanned.shown, Json());  // nothing made yet

  // The first answer: the release and the facts; the digests and the cipher on their way.
  l2bi_make_results(result, 1, 3);
  scanned = ReadOut(result);
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(scanned.infoTxt, kWorkedInfoTxt);
  EXPECT_EQ(scanned.jsonLine, std::nullopt);
  EXPECT_EQ(scanned.draftEntry, std::nullopt);
  EXPECT_EQ(scanned.shown["jsonLine"], nullptr);
  for (const char* key : {"engineSha256", "coreSha256", "fileCipher"}) {
    SCOPED_TRACE(key);
    ASSERT_NE(Fact(scanned.shown, key), nullptr);
    EXPECT_EQ((*Fact(scanned.shown, key))["state"], "pending");
  }
  EXPECT_EQ(FactTexts(scanned.shown).at("engineSha256"), "taking\xE2\x80\xA6");
  EXPECT_EQ(FactTexts(scanned.shown).at("fileCipher"), "reading the first bytes of 3 files\xE2\x80\xA6");
  EXPECT_EQ(FactTexts(scanned.shown).at("folderName"), "L2EU-P152-D20140601: agrees with the files");

  l2bi_set_digests(result, 1, kEngineDigest, kCoreDigest);
  l2bi_make_results(result, 0, 3);
  scanned = ReadOut(result);
  EXPECT_EQ(FactTexts(scanned.shown).at("engineSha256"), kEngineDigest);
  EXPECT_EQ(FactTexts(scanned.shown).at("coreSha256"), kCoreDigest);
  EXPECT_EQ(scanned.jsonLine, std::nullopt);

  const std::string packed = PackedHeads({Marked("413"), Marked("413"), "plain text\n"});
  l2bi_count_file_heads(result, reinterpret_cast<const std::uint8_t*>(packed.data()),
                        static_cast<std::uint32_t>(packed.size()));
  l2bi_make_results(result, 0, 0);
  scanned = ReadOut(result);
  EXPECT_EQ(scanned.problem, "");
  EXPECT_EQ(FactTexts(scanned.shown).at("fileCipher"), "413 \xC3\x97" "2");
  ASSERT_TRUE(scanned.jsonLine);
  const Json line = Json::parse(*scanned.jsonLine);
  EXPECT_EQ(line["fileCiphers"], Json::parse(R"({"413":2})"));
  EXPECT_EQ(line["libraries"]["engine"]["sha256"], kEngineDigest);
  EXPECT_EQ(line["folderClaim"], Json::parse(R"({"region":"L2EU","protocol":152,"date":"2014-06-01"})"));
  EXPECT_EQ(line["problems"], Json::array());
  // Shown whole, or its first characters with their count in all.
  const CutText cut = CutUtf8(*scanned.jsonLine, kShownJsonLineCharacters);
  EXPECT_EQ(scanned.shown["jsonLine"]["text"], cut.start);
  if (cut.cut) {
    EXPECT_EQ(scanned.shown["jsonLine"]["characters"], cut.characters);
  }
  // The entry to add to a catalogue: every fact read, the engine named by its digest.
  ASSERT_TRUE(scanned.draftEntry);
  EXPECT_EQ(scanned.draftEntry->rfind("# " + folder + ": ", 0), 0u) << *scanned.draftEntry;
  EXPECT_NE(scanned.draftEntry->find("\n[[release]]\n"), std::string::npos);
  EXPECT_NE(scanned.draftEntry->find("\nprotocols = [152]\n"), std::string::npos);
  EXPECT_NE(scanned.draftEntry->find("\nregions = [\"EU\"]"), std::string::npos);
  EXPECT_NE(scanned.draftEntry->find(std::string("\nsha256 = [\"") + kEngineDigest + "\"]"),
            std::string::npos);

  // Made again, the results are the same: the folder name's claim is not added twice.
  l2bi_make_results(result, 0, 0);
  EXPECT_EQ(ReadOut(result).shown, scanned.shown);
  l2bi_free_result(result);
}

// A folder name that the files contradict is one problem, however often the results are
// made; and the release is matched again once the digests are in.
TEST(WebScanTest, TheFolderNamesProblemIsAddedOnce) {
  Tab tab;
  WebChoice* choice = Choose({"L2EU-P447-D20240327-P-230809/system/Engine.dll"});
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  WebScanResult* result = StartScan(tab.page, choice, 0, Read(engine), std::nullopt);
  l2bi_free_choice(choice);
  l2bi_make_results(result, 1, 0);
  l2bi_set_digests(result, 1, kEngineDigest, nullptr);
  l2bi_make_results(result, 0, 0);
  l2bi_make_results(result, 0, 0);
  const Scanned scanned = ReadOut(result);
  ASSERT_TRUE(scanned.jsonLine);
  const Json problems = Json::array({"no Core.dll among the files given beside Engine.dll",
                                     "the folder name says protocol 447, the files say 152"});
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["problems"], problems);
  EXPECT_EQ(ProblemTexts(scanned.shown), problems);
  EXPECT_EQ(scanned.shown["noProblems"], "");
  EXPECT_EQ(scanned.shown["withProblems"], true);
  l2bi_free_result(result);
}

// An engine without the export the exe calls: no info.txt, said in the scanner's words.
TEST(WebScanTest, AnEngineWithoutTheExportSaysWhyThereIsNoInfoTxt) {
  Tab tab;
  WebChoice* choice = Choose({"c/Engine.dll"});
  const Bytes engine = ClaimingLibrary(0x00100000);
  WebScanResult* result = StartScan(tab.page, choice, 0, Read(engine), std::nullopt);
  l2bi_free_choice(choice);
  l2bi_make_results(result, 0, 0);
  const Scanned scanned = ReadOut(result);
  EXPECT_EQ(scanned.infoTxt, std::nullopt);
  EXPECT_EQ(scanned.shown["actionNote"],
            "No info.txt: l2buildinfo.exe writes none for this engine.");
  EXPECT_EQ(scanned.shown["withProblems"], true);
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
    Given engine;
    Given core;
    Digests digests;
    Json engineSha256;  // without hashes the member is not there at all
    Json coreSha256;
  };
  const Case cases[] = {
      {"both read and hashed", Read(engine), Read(core), {1, kEngineDigest, kCoreDigest},
       kEngineDigest, kCoreDigest},
      {"no Web Crypto: no member", Read(engine), Read(core), {0, nullptr, nullptr}, none, none},
      {"the engine not read: none for it, whatever is given", TooLarge(3e8), Read(core),
       {1, kEngineDigest, kCoreDigest}, none, kCoreDigest},
      {"an empty core file, as the scanner hashes none", Read(engine), Read(empty),
       {1, kEngineDigest, kCoreDigest}, kEngineDigest, none},
      {"a digest that is not 64 lower-case hex digits", Read(engine), Read(core),
       {1, "B7B5E7C15A20DB1C6CC95738C765DE644D541EF50CAB79B9D330166EF259A483", "abc"}, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned scanned = ChooseAndScan({"Engine.dll", "Core.dll"}, c.engine, c.core, c.digests);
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
  const Scanned scanned = ChooseAndScan({"Engine.dll"}, Read(engine), std::nullopt);
  ASSERT_TRUE(scanned.jsonLine);
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["fileCiphers"], Json::parse(R"({"413":1})"));
}

// What the page says of the files given is about those files, not about the client.
TEST(WebScanTest, TheFileCipherIsWordedByTheFilesGiven) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const std::string allRead = "None: every fact was read.";
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string heads;  // as the page hands them over
    std::string fileCipher;
    std::string noProblems;
  };
  const Case cases[] = {
      {"only the libraries given", {"Engine.dll", "Core.dll"}, "",
       "not known: only the libraries were given, not the client's folder; give the folder to read it",
       "None in the libraries given; the file cipher needs the client's folder."},
      {"other files given, none marked", {"Engine.dll", "Core.dll", "readme.txt"},
       PackedHeads({"plain text\n"}), "none: no other file given carries a cipher mark", allRead},
      // A folder given is the client's whole folder, as in an archive, whatever it holds.
      {"a folder of the libraries alone", {"s/Engine.dll", "s/Core.dll"}, "",
       "none: no file in the client's folder carries a cipher mark", allRead},
      {"a folder given, none marked", {"s/Engine.dll", "s/Core.dll", "s/readme.txt"},
       PackedHeads({"plain text\n"}), "none: no file in the client's folder carries a cipher mark", allRead},
      {"a folder given, one marked", {"s/Engine.dll", "s/Core.dll", "s/l2.ini"},
       PackedHeads({Marked("121")}), "121 \xC3\x97" "1", allRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tab tab;
    WebChoice* choice = Choose(c.paths);
    WebScanResult* result = StartScan(tab.page, choice, 0, Read(engine), Read(core));
    l2bi_count_file_heads(result, reinterpret_cast<const std::uint8_t*>(c.heads.data()),
                          static_cast<std::uint32_t>(c.heads.size()));
    l2bi_make_results(result, 0, 0);
    const Json shown = ReadOut(result).shown;
    EXPECT_EQ(FactTexts(shown).at("fileCipher"), c.fileCipher);
    EXPECT_EQ(shown["problems"], Json::array());
    EXPECT_EQ(shown["noProblems"], c.noProblems);
    l2bi_free_result(result);
    l2bi_free_choice(choice);
  }
}

TEST(WebChoiceTest, WhatThePageSaysWhileItReadsAndWhenItIsDone) {
  WebChoice* one = Choose({"c/system/Engine.dll", "c/system/Core.dll"});
  EXPECT_STREQ(l2bi_choice_reading(one, 0),
               "Reading c/system/Engine.dll and c/system/Core.dll\xE2\x80\xA6");
  EXPECT_STREQ(l2bi_choice_reading(one, 1), "");
  l2bi_free_choice(one);

  std::vector<std::string> paths;
  for (int i = 0; i < 1200; ++i) paths.push_back("c" + std::to_string(1000 + i) + "/Engine.dll");
  paths.push_back("c1001/Core.dll");
  WebChoice* many = Choose(paths);
  EXPECT_STREQ(l2bi_choice_reading(many, 1),
               "Reading client 2 of 1,200: c1001/Engine.dll and c1001/Core.dll\xE2\x80\xA6");
  EXPECT_STREQ(l2bi_choice_reading(many, 0), "Reading client 1 of 1,200: c1000/Engine.dll\xE2\x80\xA6");
  // The clients counted are those read, archives' among them.
  struct Case {
    std::uint32_t clients;
    std::uint32_t withProblems;
    std::uint32_t archivesWithProblems;
    const char* summary;
  };
  const Case cases[] = {
      {1200, 0, 0, "1,200 clients read, none with problems."},
      {1200, 1, 0, "1,200 clients read; 1 of them has problems."},
      {1200, 3, 0, "1,200 clients read; 3 of them have problems."},
      {1200, 1200, 0, "1,200 clients read; all of them have problems."},
      {1, 1, 0, "1 client read; it has problems."},
      {3, 0, 1, "3 clients read, none with problems. 1 archive has problems of its own."},
      {1203, 2, 2,
       "1,203 clients read; 2 of them have problems. 2 archives have problems of their own."},
      {0, 0, 1, "No client read. 1 archive has problems of its own."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    EXPECT_STREQ(l2bi_choice_summary(many, c.clients, c.withProblems, c.archivesWithProblems),
                 c.summary);
  }
  // Now and then while they are read, counted up.
  EXPECT_STREQ(l2bi_choice_read_count(many, 0), "0 of 1,200 clients read\xE2\x80\xA6");
  EXPECT_STREQ(l2bi_choice_read_count(many, 1037), "1,037 of 1,200 clients read\xE2\x80\xA6");
  EXPECT_STREQ(l2bi_choice_archive_progress(many, 0, 1, 2), "") << "no archive";
  EXPECT_STREQ(l2bi_choice_archive_stopped(many, 0, 0), "") << "no archive";
  EXPECT_STREQ(l2bi_choice_lines_copied(many, 1200), "1,200 JSON lines copied.");
  EXPECT_STREQ(l2bi_choice_lines_copied(many, 1), "1 JSON line copied.");
  l2bi_free_choice(many);

  Tab tab;
  EXPECT_STREQ(l2bi_page_failure(tab.page, "NotFoundError: A requested file could not be found"),
               "Something went wrong reading the files: NotFoundError: A requested file could not "
               "be found. l2buildinfo-scan reads the same files and may say more.");
}

// What the page shows of the release and of the folder's name, for the built-in catalogue.
TEST(ShownClientTest, TheReleaseAndTheFolderClaimAsSentences) {
  struct Case {
    const char* name;
    std::string folder;
    std::string protocolText;
    std::uint32_t timestamp;
    const char* verdict;
    std::string sentence;  // "" for a settled release, which its reason alone tells
    std::optional<std::string> folderName;
    std::size_t problems;  // besides the missing core
  };
  const Case cases[] = {
      {"one release: 746 in 2007", "c/system", "Protocol 746", 1181908800, "one",
       "", std::nullopt, 0},
      {"a 2019 engine with 152: several", "c/system", "Protocol 152", 1560000000, "ambiguous",
       "protocol 152 fits 2 releases that the files could not tell apart", std::nullopt, 0},
      {"152 built in 2014: the date fits none", "c/system", "Protocol 152", 1400000000,
       "dateFitsNone", "protocol 152 belongs to 3 releases, but the build date fits none of them",
       std::nullopt, 0},
      {"152 built in 2022: Etina's Fate, whose window is open at its end", "c/system",
       "Protocol 152", 1641038400, "one", "",
       std::nullopt, 0},
      {"a number no entry holds", "c/system", "Protocol 99999", 1560000000, "unknownNumber",
       "protocol 99999 is not in the catalogue", std::nullopt, 0},
      // The text without a number is a problem of its own.
      {"no number", "c/system", "Protocol", 1560000000, "noVersion",
       "the files give no protocol version to look up", std::nullopt, 1},
      {"a folder name that agrees", "L2EU-P746-D20070701-full/system", "Protocol 746", 1181908800,
       "one", "",
       "L2EU-P746-D20070701: agrees with the files", 0},
      {"a folder name that disagrees", "L2EU-P447-D20240327-P-230809/system", "Protocol 746",
       1181908800, "one", "",
       "L2EU-P447-D20240327: the files disagree (see the problems)", 1},
      {"a folder name and no number to hold against it", "L2EU-P447-D20240327/system", "Protocol",
       1181908800, "noVersion", "the files give no protocol version to look up",
       "L2EU-P447-D20240327: the files give no protocol version to compare", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes engine = SampleEngine(c.protocolText, c.timestamp);
    const Scanned scanned = ChooseAndScan({c.folder + "/Engine.dll"}, Read(engine), std::nullopt);
    const Json& release = scanned.shown["release"];
    EXPECT_EQ(release["verdict"], c.verdict);
    EXPECT_EQ(release["sentence"], c.sentence);
    const std::map<std::string, std::string> facts = FactTexts(scanned.shown);
    EXPECT_EQ(facts.count("folderName") ? std::optional<std::string>(facts.at("folderName"))
                                        : std::nullopt,
              c.folderName);
    EXPECT_EQ(scanned.shown["problems"].size(), 1 + c.problems);
    // The list's line names the verdict where no one release is named.
    EXPECT_EQ(scanned.shown["row"]["release"], release["heading"]);
    // Each candidate with its reason, its sources counted, and an address for each source that
    // begins with one.
    const Json line = Json::parse(*scanned.jsonLine);
    ASSERT_EQ(release["candidates"].size(), line["releases"].size());
    for (std::size_t i = 0; i < line["releases"].size(); ++i) {
      const Json& candidate = release["candidates"][i];
      EXPECT_EQ(candidate["reason"], line["releases"][i]["reason"]);
      const Json& sources = line["releases"][i]["sources"];
      ASSERT_EQ(candidate["sources"].size(), sources.size());
      EXPECT_EQ(candidate["sourcesTitle"],
                std::to_string(sources.size()) + (sources.size() == 1 ? " source" : " sources"));
      for (std::size_t s = 0; s < sources.size(); ++s) {
        EXPECT_EQ(candidate["sources"][s]["text"], sources[s]);
        EXPECT_EQ(candidate["sources"][s]["address"],
                  SourceAddress(sources[s]).empty() ? Json(nullptr) : Json(SourceAddress(sources[s])));
      }
    }
    ASSERT_EQ(release["ruledOut"].size(), line["ruledOut"].size());
    for (std::size_t i = 0; i < line["ruledOut"].size(); ++i) {
      EXPECT_EQ(release["ruledOut"][i]["reason"], line["ruledOut"][i]["reason"]);
    }
  }
}

TEST(ShownClientTest, ASourceIsALinkOnlyWhereItBeginsWithAnAddress) {
  struct Case {
    std::string source;
    std::string address;
  };
  const Case cases[] = {
      {"https://www.atlgn.com/2019/08/06/update/: Classic live on 2019-08-07",
       "https://www.atlgn.com/2019/08/06/update/"},
      {"http://news1.kr/articles/1688311 (2014-05-22): the server opens", "http://news1.kr/articles/1688311"},
      {"https://example.com/a?b=c&d=e#f", "https://example.com/a?b=c&d=e#f"},
      {"https://example.com/page.", "https://example.com/page"},
      {"ax-grymyr/l2dn-server L2Dn/Documentation/Clients.md @4e7ceeb", ""},
      {"see https://example.com/", ""},
      {"javascript:alert(1)", ""},
      {"https://", ""},
      {"https://exa\"mple.com/", ""},
      {"https://example.com/<script>", ""},
      {"HTTPS://example.com/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(SourceAddress(c.source), c.address);
  }
}

TEST(ShownClientTest, LongTextsAreCutAndTheirLengthsGiven) {
  const std::string cyrillic = "\xD0\x96";  // Ж, two bytes in UTF-8
  std::string longFolder;
  for (int i = 0; i < 400; ++i) longFolder += cyrillic;
  const Bytes engine = SampleEngine("Protocol 152 " + std::string(1000, '\xE9'), 1400000000);
  const Scanned scanned = ChooseAndScan({longFolder + "/Engine.dll"}, Read(engine), std::nullopt);
  const Json& shown = scanned.shown;
  std::string folderStart;
  for (std::size_t i = 0; i < kShownCharacters; ++i) folderStart += cyrillic;
  EXPECT_EQ(shown["folder"], Json({{"text", folderStart},
                                   {"characters", 400},
                                   {"more", "\xE2\x80\xA6 (400 characters in all)"}}));
  EXPECT_EQ(shown["files"][0]["characters"], 411);
  EXPECT_EQ(shown["row"]["place"]["text"], folderStart);
  // Library bytes are each one character: \xE9 is é.
  const Json* text = Fact(shown, "protocolText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ((*text)["text"]["characters"], 1015);
  EXPECT_EQ((*text)["text"]["text"],
            Latin1ToUtf8(("\"Protocol 152 " + std::string(1000, '\xE9')).substr(0, kShownCharacters)));
  // A problem long enough is cut like any text.
  EXPECT_EQ(shown["problems"][0]["text"], "no Core.dll among the files given beside Engine.dll");
  EXPECT_FALSE(shown["problems"][0].contains("characters"));
}

// The length the page gives for a text it shows cut is counted without the text written out:
// it must be what writing it out would give, for every byte, in both kinds of text.
TEST(ShownClientTest, ShownLengthIsTheLengthOfTheShownText) {
  std::vector<std::string> texts = {"", "abc", "\xC2\x85", "\xC2", "\x85\xC2", "\xD0\x96\xE2\x82\xAC",
                                    "\xF0\x9D\x84\x9E", "\x80\x80\x80"};
  for (int first = 0; first < 256; ++first) {
    texts.push_back(std::string(1, static_cast<char>(first)));
    for (const int second : {0x00, 0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xFF}) {
      texts.push_back(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
  }
  std::uint32_t state = 0x2545F491;  // xorshift: bytes of every value, in every order
  for (int i = 0; i < 200; ++i) {
    std::string text;
    for (int b = 0; b < 64; ++b) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      text += static_cast<char>(state & 0xFF);
    }
    texts.push_back(text);
  }
  for (const TextSource source : {TextSource::kLibrary, TextSource::kSystem}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(::testing::PrintToString(text));
      EXPECT_EQ(ShownLength(text, source), CutUtf8(ShownText(text, source), 0).characters);
    }
  }
}

// The page answers from facts whose long texts are cut, and shows what it would show of the
// whole: the same first characters, the same count of them all. Texts of every kind: library
// bytes with controls and bytes above 7F, UTF-8 with a C1 control written in two bytes,
// lengths on both sides of the cut.
TEST(ShownClientTest, CuttingLongTextsChangesNothingThePageShows) {
  const std::string cyrillic = "\xD0\x96";
  const std::string c1 = "\xC2\x85";  // NEL, a C1 control in UTF-8
  struct Case {
    const char* name;
    std::size_t length;  // about, of each text
  };
  const Case cases[] = {
      {"shorter than the cut", kLongTextBytes - 100},
      {"just longer", kLongTextBytes + 1},
      {"many times longer", 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeated so that a cut lands in the middle of a multi-byte character somewhere.
    const auto filled = [&](const std::string& unit) {
      std::string text;
      while (text.size() < c.length) text += unit;
      return text;
    };
    ClientFacts facts;
    facts.engine.protocolText = "Protocol 152 " + filled(std::string("\x01\xE9x\x85", 4));
    facts.engine.protocolVersion = 152;
    facts.engine.buildTimestamp = 1400000000;
    facts.engine.library.pdbPath = filled("E:\\\x9Fpdb");
    facts.engine.library.fileVersion = filled(cyrillic + c1 + "1");
    facts.engine.library.productName = filled(cyrillic + "ab");
    facts.core = CoreFacts();
    facts.core->inspected = true;
    facts.core->buildPath = filled(std::string("D:\\\x00\xFF", 5));
    facts.core->library.productVersion = filled("\xE2\x82\xAC" + c1);

    const ShownFacts cut = CutLongTexts(facts);
    EXPECT_EQ(cut.moreCharacters.empty(), c.length <= kLongTextBytes);
    for (const std::optional<std::string>* text :
         {&cut.facts.engine.protocolText, &cut.facts.engine.library.pdbPath,
          &cut.facts.engine.library.fileVersion, &cut.facts.core->buildPath}) {
      EXPECT_LE((*text)->size(), std::max(kLongTextBytes, c.length + 10));
    }
    const std::vector<Release> catalogue = BuiltInReleases();
    const ClientFiles files{"c", "c/Engine.dll", "c/Core.dll", std::nullopt};
    const ClientPlace place{"c", "Engine.dll", "c", {}};
    AnswerSetting setting;
    setting.front = AnswerFront::kPage;
    const ClientAnswer whole = AnswerClient(facts, catalogue, place, setting);
    const ClientAnswer shown = AnswerClient(cut.facts, catalogue, place, setting);
    EXPECT_EQ(Json::parse(ShownClientJson(files, cut.facts, shown, true, nullptr, cut.moreCharacters)),
              Json::parse(ShownClientJson(files, facts, whole, true, nullptr, {})));
  }
}

// ---- The user's catalogue

// A release with every field set, as no single entry of the built-in catalogue has them.
Release EveryField() {
  Release release;
  release.line = "Main";
  release.name = "Gracia \"Final\" \xD0\x96";
  release.protocols = {83, 87, 2147483647};
  release.regions = {"EU", "RU"};
  release.builtFrom = 1230768000;
  release.builtTo = 1262303999;
  release.fromBasis = "12 months before Gracia Final (EU), 2010-01-01";
  release.toBasis = "12 months after Freya (test server, KR), 2010-01-20";
  release.sha256 = {std::string(64, 'a'), std::string(64, '0')};
  release.confidence = Confidence::kMedium;
  release.sources = {"https://example.com/a", "a book, 2009"};
  release.disputes = {"Gracia Part 2"};
  release.origin = "mine.toml";
  return release;
}

std::vector<std::string> JsonLines(const std::vector<Release>& releases) {
  std::vector<std::string> lines;
  for (const Release& release : releases) lines.push_back(ReleaseJsonLine(release));
  return lines;
}

TEST(ReleaseRecordsTest, EveryFieldOfEveryReleaseGoesAcross) {
  std::vector<Release> releases = BuiltInReleases();
  releases.push_back(EveryField());
  Release bare;  // the least an entry can be: nothing optional set
  bare.line = "L";
  bare.name = "N";
  bare.protocols = {0};
  bare.sources = {"s"};
  releases.push_back(bare);
  const std::string records = ReleaseRecords(releases);
  std::vector<Release> read;
  ASSERT_TRUE(ReadReleaseRecords(reinterpret_cast<const std::uint8_t*>(records.data()),
                                 records.size(), &read));
  EXPECT_EQ(JsonLines(read), JsonLines(releases));
  // ReleaseJsonLine leaves out nothing the match uses but the confidence's own value.
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].confidence, releases[i].confidence);
}

// Records cut short anywhere, or with anything after them, are refused, and what the reader
// was given stays as it was.
TEST(ReleaseRecordsTest, RecordsCutShortOrRunningOnAreRefused) {
  const std::string records = ReleaseRecords({EveryField(), EveryField()});
  Release sentinel;
  sentinel.name = "sentinel";
  for (std::size_t size = 0; size < records.size(); ++size) {
    SCOPED_TRACE(size);
    std::vector<Release> out = {sentinel};
    EXPECT_FALSE(ReadReleaseRecords(reinterpret_cast<const std::uint8_t*>(records.data()), size, &out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "sentinel");
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string longer = records + '\0';
  std::string manyReleases = records;
  manyReleases[0] = '\xFF';  // a count of releases far beyond the bytes
  manyReleases[3] = '\x7F';
  std::string badConfidence = ReleaseRecords({Release{"L", "N", {0}, {}, {}, {}, {}, {}, {},
                                                      Confidence::kLow, {"s"}, {}, ""}});
  // The confidence byte comes after the line, the name, the protocols, the regions, the two
  // absent ends, the two absent bases and the digests.
  const std::size_t confidenceAt = 4 + (4 + 1) + (4 + 1) + (4 + 4) + 4 + 1 + 1 + 1 + 1 + 4;
  ASSERT_EQ(badConfidence[confidenceAt], static_cast<char>(Confidence::kLow));
  badConfidence[confidenceAt] = 3;
  const Case cases[] = {
      {"a byte after the last release", longer},
      {"a count of releases larger than the bytes hold", manyReleases},
      {"a confidence that is none of the three", badConfidence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Release> out;
    EXPECT_FALSE(ReadReleaseRecords(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                    c.bytes.size(), &out));
    EXPECT_TRUE(out.empty());
  }
}

// The catalogue module: what it says of a file is what the scanner's reader says of it, and
// what it hands on reads back as the releases that reader made.
TEST(CatalogueReadingTest, AFileIsReadAsTheScannerReadsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // "" for a file that is read
  };
  const std::string entry =
      "[[release]]\nline = \"Main\"\nname = \"My Build\"\nprotocols = [99999]\n"
      "built = [\"2014-01-01\", \"2014-12-31\"]\nconfidence = \"low\"\nsources = [\"my notes\"]\n";
  const Case cases[] = {
      {"one entry", entry, ""},
      {"no entries at all", "", ""},
      {"a misspelt key", entry + "[[release]]\nline = \"Main\"\nnmae = \"x\"\n",
       "mine.toml:10: unknown key 'nmae'"},
      {"not TOML", "[[release]\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Release> parsed;
    std::string parseError;
    const bool valid = ParseCatalogue(c.text, "mine.toml", &parsed, &parseError);
    if (!c.error.empty()) {
      EXPECT_EQ(parseError, c.error);
    }
    WebCatalogueReading* reading = l2bi_read_catalogue(c.text.data(),
                                                       static_cast<std::uint32_t>(c.text.size()),
                                                       "mine.toml");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(l2bi_catalogue_error(reading), valid ? std::string() : parseError);
    EXPECT_EQ(l2bi_catalogue_records(reading) != nullptr, valid);
    if (valid) {
      std::vector<Release> read;
      ASSERT_TRUE(ReadReleaseRecords(l2bi_catalogue_records(reading),
                                     l2bi_catalogue_records_size(reading), &read));
      EXPECT_EQ(JsonLines(read), JsonLines(parsed));
    } else {
      EXPECT_FALSE(std::string(l2bi_catalogue_error(reading)).empty());
      EXPECT_EQ(l2bi_catalogue_records_size(reading), 0u);
    }
    l2bi_free_catalogue_reading(reading);
  }
}

// The records of `text`, as the catalogue module hands them on.
std::string RecordsOf(const std::string& text, const char* name) {
  std::vector<Release> releases;
  std::string error;
  EXPECT_TRUE(ParseCatalogue(text, name, &releases, &error)) << error;
  return ReleaseRecords(releases);
}

std::int32_t Add(WebPage* page, const char* name, const std::string& records) {
  return l2bi_add_catalogue(page, name, reinterpret_cast<const std::uint8_t*>(records.data()),
                            static_cast<std::uint32_t>(records.size()));
}

const char kMyBuild[] =
    "[[release]]\nline = \"Main\"\nname = \"My Build\"\nprotocols = [99999]\n"
    "confidence = \"low\"\nsources = [\"my notes\"]\n";

// The release of an engine with protocol 99999, which no built-in entry holds, as the page
// shows it after `page`'s catalogue is in force.
std::string ReleaseOf99999(const WebPage* page) {
  const Bytes engine = SampleEngine("Protocol 99999", 1400000000);
  return ChooseAndScan({"Engine.dll"}, Read(engine), std::nullopt, {}, page).shown["row"]["release"];
}

TEST(WebCatalogueTest, AUsersCatalogueIsInForceForTheTabsLaterScans) {
  Tab tab;
  const std::size_t builtIn = BuiltInReleases().size();
  EXPECT_EQ(ReleaseOf99999(tab.page), "Not in the catalogue");

  l2bi_begin_catalogue(tab.page);
  EXPECT_EQ(Add(tab.page, "mine.toml", RecordsOf(kMyBuild, "mine.toml")), 1);
  const std::string twoMore = std::string(kMyBuild) + kMyBuild;
  EXPECT_EQ(Add(tab.page, "more/releases.toml", RecordsOf(twoMore, "more/releases.toml")), 1);
  // Nothing changes until the whole catalogue is in.
  EXPECT_EQ(ReleaseOf99999(tab.page), "Not in the catalogue");
  EXPECT_EQ(l2bi_end_catalogue(tab.page), 1);
  EXPECT_EQ(l2bi_catalogue_text(tab.page),
            "In force in this tab: the " + std::to_string(builtIn) +
                " built-in releases, then 1 from mine.toml and 2 from more/releases.toml.");
  EXPECT_EQ(ReleaseOf99999(tab.page), "Could not be told apart");

  // A new catalogue replaces the user's files of the last one.
  l2bi_begin_catalogue(tab.page);
  Add(tab.page, "mine.toml", RecordsOf(kMyBuild, "mine.toml"));
  EXPECT_EQ(l2bi_end_catalogue(tab.page), 1);
  EXPECT_EQ(ReleaseOf99999(tab.page), "Main \xC2\xB7 My Build \xC2\xB7 low confidence");
}

TEST(WebCatalogueTest, ACatalogueWithAFileNotReadIsRefusedAndTheOneInForceStays) {
  const std::string records = RecordsOf(kMyBuild, "mine.toml");
  struct Case {
    const char* name;
    std::function<void(WebPage*)> give;
    std::string text;
  };
  const Case cases[] = {
      {"a file larger than the scanner reads",
       [&](WebPage* page) { l2bi_refuse_catalogue(page, "big.toml", nullptr); },
       "big.toml: is larger than 16777216 bytes"},
      {"a file the browser could not read",
       [&](WebPage* page) { l2bi_refuse_catalogue(page, "gone.toml", "NotFoundError: gone"); },
       "gone.toml: cannot be read: NotFoundError: gone"},
      {"records the main module cannot read",
       [&](WebPage* page) { Add(page, "odd.toml", records.substr(0, records.size() - 1)); },
       "odd.toml: the page's two parts do not fit together: reload the page."},
      {"the first refusal is the one said",
       [&](WebPage* page) {
         l2bi_refuse_catalogue(page, "big.toml", "");
         l2bi_refuse_catalogue(page, "gone.toml", "NotFoundError: gone");
       },
       "big.toml: is larger than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tab tab;
    l2bi_begin_catalogue(tab.page);
    Add(tab.page, "mine.toml", records);
    ASSERT_EQ(l2bi_end_catalogue(tab.page), 1);
    l2bi_begin_catalogue(tab.page);
    c.give(tab.page);
    Add(tab.page, "later.toml", RecordsOf(kMyBuild, "later.toml"));
    EXPECT_EQ(l2bi_end_catalogue(tab.page), 0);
    EXPECT_EQ(l2bi_catalogue_text(tab.page), c.text);
    EXPECT_EQ(ReleaseOf99999(tab.page), "Main \xC2\xB7 My Build \xC2\xB7 low confidence");
  }
}

// "Copy catalogue entry" gives what l2buildinfo-scan --draft-entry prints: an entry to fill
// in, or, for an engine whose digest the catalogue lists already, a line that says so.
TEST(WebCatalogueTest, TheCatalogueEntryOfAClientItsDigestNamesIsALineThatSaysSo) {
  Tab tab;
  l2bi_begin_catalogue(tab.page);
  Add(tab.page, "mine.toml",
      RecordsOf(std::string(kMyBuild).replace(std::string(kMyBuild).find("confidence"), 0,
                                              std::string("sha256 = [\"") + kEngineDigest + "\"]\n"),
                "mine.toml"));
  ASSERT_EQ(l2bi_end_catalogue(tab.page), 1);
  const Bytes engine = SampleEngine("Protocol 99999", 1400000000);
  struct Case {
    const char* name;
    Digests digests;
    std::string start;
  };
  const Case cases[] = {
      {"the digest listed", {1, kEngineDigest, nullptr},
       "# c/system: its engine's SHA-256 is already listed for Main \xC2\xB7 My Build \xC2\xB7 low confidence\n"},
      {"no digest taken", {0, nullptr, nullptr},
       "# c/system: protocol 99999 fits this release\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned scanned =
        ChooseAndScan({"c/system/Engine.dll"}, Read(engine), std::nullopt, c.digests, tab.page);
    ASSERT_TRUE(scanned.draftEntry);
    EXPECT_EQ(scanned.draftEntry->substr(0, c.start.size()), c.start);
  }
}

}  // namespace
}  // namespace l2bi

namespace l2bi {
namespace {

// A server's configuration given to the page, as its script hands it over: read by the
// catalogue module, then in force in the main module, or refused with what the reading said.
std::int32_t GiveServer(WebPage* page, const char* name, const std::string& bytes) {
  WebServerReading* reading = l2bi_read_server(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  EXPECT_STREQ(l2bi_server_problem(reading), "");
  std::int32_t inForce = 0;
  if (std::strlen(l2bi_server_fault(reading)) > 0) {
    l2bi_refuse_server(page, name, nullptr, l2bi_server_fault(reading));
  } else {
    inForce = l2bi_set_server(page, name, l2bi_server_numbers(reading),
                              l2bi_server_numbers_count(reading), l2bi_server_setting(reading));
  }
  l2bi_free_server_reading(reading);
  return inForce;
}

// In force for the tab's later scans until another is given; one that cannot be used, or was
// not read, leaves none in force.
TEST(WebServerTest, AConfigurationIsInForceUntilOneThatCannotBeUsedIsGiven) {
  Tab tab;
  EXPECT_STREQ(l2bi_server_text(tab.page), "");
  const std::string good = "# Delimiter is ;\nAllowedProtocolRevisions = 148;152\n";
  EXPECT_EQ(GiveServer(tab.page, "Server.ini", good), 1);
  EXPECT_STREQ(l2bi_server_text(tab.page),
               "Each client is held against Server.ini:2 AllowedProtocolRevisions = 148;152.");
  EXPECT_EQ(GiveServer(tab.page, "GameServer.properties",
                       "MinProtocolRevision = 656\nMaxProtocolRevision = 665\n"),
            1);
  EXPECT_STREQ(l2bi_server_text(tab.page),
               "Each client is held against GameServer.properties:1 MinProtocolRevision = 656, "
               "MaxProtocolRevision = 665.");
  const std::uint32_t odd[][6] = {
      {1, 0, 0, 0, 0, 0},     // a list without a number
      {1, 1, 9, 3, 0, 0},     // a range upside down
      {1, 2, 0, 0, 152, 0},   // neither a list nor a range
  };
  struct Case {
    const char* name;
    std::function<void()> give;
    std::string text;
  };
  const Case cases[] = {
      {"a value that is no number list",
       [&] { EXPECT_EQ(GiveServer(tab.page, "bad.ini", "AllowedProtocolRevisions = 148,152\n"), 0); },
       "bad.ini:1: AllowedProtocolRevisions holds \"148,152\", not a protocol number; expected "
       "numbers from 0 to 2147483647 separated by ';'. No server's configuration is in force."},
      {"a file without the keys, its name holding a control",
       [&] { EXPECT_EQ(GiveServer(tab.page, "x\x1b[2J.ini", "Port = 7777\n"), 0); },
       "x\\x1B[2J.ini: no AllowedProtocolRevisions, nor MinProtocolRevision and "
       "MaxProtocolRevision: not a game server's configuration of the protocol numbers it "
       "accepts. No server's configuration is in force."},
      {"no bytes at all", [&] { EXPECT_EQ(GiveServer(tab.page, "empty.ini", ""), 0); },
       "empty.ini: no AllowedProtocolRevisions, nor MinProtocolRevision and MaxProtocolRevision: "
       "not a game server's configuration of the protocol numbers it accepts. No server's "
       "configuration is in force."},
      {"a file larger than the scanner reads",
       [&] { l2bi_refuse_server(tab.page, "big.ini", nullptr, nullptr); },
       "big.ini: is larger than 4194304 bytes. No server's configuration is in force."},
      {"a file the browser could not read",
       [&] { l2bi_refuse_server(tab.page, "gone.ini", "NotFoundError: gone", ""); },
       "gone.ini: cannot be read: NotFoundError: gone. No server's configuration is in force."},
      {"numbers that are no reading",
       [&] {
         for (std::size_t count : {std::size_t(0), std::size_t(3), std::size_t(4), std::size_t(5)}) {
           for (const auto& numbers : odd) {
             if (count == 5 && numbers[1] == 0) continue;  // a list of one number: a reading
             EXPECT_EQ(l2bi_set_server(tab.page, "odd.ini", numbers,
                                       static_cast<std::uint32_t>(count), "x"), 0);
           }
         }
       },
       "odd.ini: the page's two parts do not fit together: reload the page."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(GiveServer(tab.page, "Server.ini", good), 1);
    c.give();
    EXPECT_EQ(l2bi_server_text(tab.page), c.text);
  }
  EXPECT_EQ(l2bi_max_server_file_size(), 4u * 1024u * 1024u);
}

// A configuration in force judges each client scanned after it, as the scanner's --server.
TEST(WebServerTest, EachClientScannedIsJudgedByTheConfigurationInForce) {
  Tab tab;
  ASSERT_EQ(GiveServer(tab.page, "Server.ini", "AllowedProtocolRevisions = 267;268;271;273\n"), 1);
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Scanned scanned = ChooseAndScan({"Engine.dll"}, Read(engine), std::nullopt, {}, tab.page);
  ASSERT_EQ(scanned.shown["servers"].size(), 1u);
  EXPECT_EQ(scanned.shown["servers"][0]["accepts"], false);
  EXPECT_EQ(scanned.shown["servers"][0]["text"].get<std::string>().rfind(
                "refuses protocol 152: it accepts 267, 268, 271, 273, ", 0),
            0u);
  ASSERT_TRUE(scanned.jsonLine.has_value());
  EXPECT_EQ(Json::parse(*scanned.jsonLine)["server"][0]["at"], "Server.ini:1");
  // None in force: no verdict, and the JSON line's member is null.
  l2bi_refuse_server(tab.page, "gone.ini", "gone", nullptr);
  const Scanned plain = ChooseAndScan({"Engine.dll"}, Read(engine), std::nullopt, {}, tab.page);
  EXPECT_EQ(plain.shown["servers"], Json::array());
  ASSERT_TRUE(plain.jsonLine.has_value());
  EXPECT_TRUE(Json::parse(*plain.jsonLine)["server"].is_null());
}

TEST(WebServerTest, TheNumberBoxAnswersFromTheCatalogueInForce) {
  Tab tab;
  const Json unknown = Json::parse(l2bi_answer_protocols(tab.page, "2000000009"));
  EXPECT_EQ(unknown["error"], "");
  ASSERT_EQ(unknown["answers"].size(), 1u);
  EXPECT_EQ(unknown["answers"][0]["known"], false);
  EXPECT_EQ(unknown["answers"][0]["sentence"], "protocol 2000000009 is not in the catalogue");
  EXPECT_EQ(unknown["answers"][0]["nextSteps"].size(), 1u);
  EXPECT_EQ(unknown["announcement"], "protocol 2000000009 is not in the catalogue.");
  for (const char* typed : {"", " , ", "abc"}) {
    SCOPED_TRACE(typed);
    const Json refused = Json::parse(l2bi_answer_protocols(tab.page, typed));
    EXPECT_NE(refused["error"], "");
    EXPECT_EQ(refused["answers"], Json::array());
  }
  // A user's catalogue in force answers too.
  l2bi_begin_catalogue(tab.page);
  Add(tab.page, "mine.toml", RecordsOf(kMyBuild, "mine.toml"));
  ASSERT_EQ(l2bi_end_catalogue(tab.page), 1);
  const Json mine = Json::parse(l2bi_answer_protocols(tab.page, "99999"));
  ASSERT_EQ(mine["answers"][0]["releases"].size(), 1u);
  const Json& release = mine["answers"][0]["releases"][0];
  EXPECT_EQ(release["title"], "Main \xC2\xB7 My Build \xC2\xB7 low");
  EXPECT_EQ(release["protocols"], "protocol 99999");
  EXPECT_EQ(release["window"], "no window: no dated sign");
  EXPECT_EQ(release["sourcesTitle"], "1 source");
}

}  // namespace
}  // namespace l2bi
