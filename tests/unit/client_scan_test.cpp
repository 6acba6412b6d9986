#include "client/client_scan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "client/build_facts.h"
#include "client/client_json.h"
#include "client/info_txt.h"
#include "support/buffer_memory.h"
#include "support/bytes.h"
#include "support/counting_source.h"
#include "support/pe_builder.h"
#include "support/problem_texts.h"
#include "support/worked_example.h"

namespace l2bi {
namespace {

const std::string kNotFoundHint =
    "protocol text not found in Engine.dll: its code may be packed or protected; "
    "l2buildinfo.exe, run in the client folder, reads it after the client's own start-up code "
    "has run";

ClientFacts Scan(const Bytes& engine, const Bytes* core) {
  BufferSource engineSource(engine.data(), engine.size());
  const LibrarySource engineLibrary{"Engine.dll", &engineSource, ""};
  if (core == nullptr) return ScanClient(engineLibrary, nullptr);
  BufferSource coreSource(core->data(), core->size());
  const LibrarySource coreLibrary{"Core.dll", &coreSource, ""};
  return ScanClient(engineLibrary, &coreLibrary);
}

TEST(ScanClientTest, ReadsTheWorkedExampleAndWritesTheExesReport) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  const ClientFacts facts = Scan(engine, &core);
  EXPECT_EQ(facts.engine.protocolText, "Protocol 152");
  EXPECT_EQ(facts.engine.protocolVersion, 152u);
  EXPECT_EQ(facts.engine.buildTimestamp, 1400000000u);
  ASSERT_TRUE(facts.core);
  EXPECT_TRUE(facts.core->inspected);
  EXPECT_EQ(facts.core->buildPath, kWorkedPath);
  EXPECT_TRUE(facts.problems.empty());
  EXPECT_EQ(InfoTxtBytes(facts), kWorkedInfoTxt);
}

TEST(ScanClientTest, ReadsLoadedImagesTheSameWayAsLaidOutFiles) {
  // A file whose raw data sits at its RVAs gives the same facts as a packed one.
  const Bytes engine = SampleEngine("Protocol 152", 1400000000, true);
  const Bytes core = SampleCore(kWorkedPath, 64, true);
  const ClientFacts flat = Scan(engine, &core);
  EXPECT_EQ(flat.engine.protocolVersion, 152u);
  EXPECT_EQ(flat.core->buildPath, kWorkedPath);
}

// An engine whose code at the export is `code`, with `text` in a data section; the push
// operand is patched to the text's address by the caller where needed.
Bytes EngineWithCode(Bytes code, const std::string& text = "Protocol 152") {
  PeBuilder pe;
  pe.timestamp = 1500000000;
  const std::uint32_t textRva = pe.AddSection(".text", kScnText, std::move(code));
  Bytes data(text.begin(), text.end());
  data.push_back(0);
  pe.AddSection(".rdata", kScnRdata, data);
  pe.AddExport(kTestPrepareLoad, textRva);
  return pe.Build();
}

TEST(ScanClientTest, ReportsEachMissingFactInPlainWords) {
  const Bytes worked = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath);
  Bytes noExport = worked;
  // Rename the export in place: '?PrepareLoad' becomes '?PrepareLoaX'.
  const std::string name = kTestPrepareLoad;
  for (std::size_t at = 0; at + name.size() < noExport.size(); ++at) {
    if (std::equal(name.begin(), name.end(), noExport.begin() + static_cast<std::ptrdiff_t>(at))) {
      noExport[at + 11] = 'X';
    }
  }
  PeBuilder forwarding;
  forwarding.AddSection(".text", kScnText, Bytes{0xC3});
  forwarding.AddForwarder(kTestPrepareLoad, "Other.PrepareLoad");
  Bytes bareCode(64, 0x90);  // no push at +26 or +59
  const Bytes noPush = EngineWithCode(bareCode);
  const Bytes noDigits = SampleEngine("label", 1400000000);
  const Bytes overflow = SampleEngine("r12 b345 c678901", 1400000000);
  const Bytes zero = SampleEngine("v0", 1400000000);
  const Bytes noPath = SampleCore("");
  const Bytes text{'h', 'e', 'l', 'l', 'o'};
  Bytes core64 = core;
  Put16(core64, kPeHeaderOffset + 4, 0x8664);
  Bytes coreAtZero = core;
  Put32(coreAtZero, kOptionalHeaderOffset + 0x1C, 0);  // ImageBase

  const struct {
    const char* name;
    const Bytes& engine;
    const Bytes* core;
    std::optional<std::string> text;
    std::optional<std::uint32_t> version;
    std::vector<std::string> problems;
  } cases[] = {
      {"engine not a library", text, &core, std::nullopt, std::nullopt,
       {"Engine.dll: no MZ signature: not a Windows library"}},
      {"no export", noExport, &core, std::nullopt, std::nullopt,
       {"Engine.dll has no FL2ReplayManager::PrepareLoad export"}},
      {"forwarded export", forwarding.Build(), &core, std::nullopt, std::nullopt,
       {"Engine.dll forwards its FL2ReplayManager::PrepareLoad export to Other.PrepareLoad: its "
        "code is in another library, so what l2buildinfo.exe reads cannot be known from these "
        "files"}},
      {"no push", noPush, &core, "", std::nullopt, {kNotFoundHint}},
      {"no digits", noDigits, &core, "label", std::nullopt,
       {"the protocol text holds no usable version number"}},
      {"digits overflow", overflow, &core, "r12 b345 c678901", std::nullopt,
       {"the protocol text holds no usable version number"}},
      {"version zero", zero, &core, "v0", 0u, {}},
      // What a missing core means for the client is the answer's to say.
      {"no core", worked, nullptr, "Protocol 152", 152u, {}},
      {"core 64-bit", worked, &core64, "Protocol 152", 152u, {"Core.dll: 64-bit image"}},
      {"core based at 0", worked, &coreAtZero, "Protocol 152", 152u,
       {"Core.dll: an ImageBase of 0 cannot be searched without loading the library"}},
      {"no path", worked, &noPath, "Protocol 152", 152u,
       {"no build path (\\UnTemplate.h) in Core.dll"}},
      {"nothing readable", text, &text, std::nullopt, std::nullopt,
       {"Engine.dll: no MZ signature: not a Windows library",
        "Core.dll: no MZ signature: not a Windows library"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientFacts facts = Scan(c.engine, c.core);
    EXPECT_EQ(facts.engine.protocolText, c.text);
    EXPECT_EQ(facts.engine.protocolVersion, c.version);
    EXPECT_EQ(ProblemTexts(facts.problems), c.problems);
  }
}

TEST(ScanClientTest, InfoTxtFollowsWhatTheExeWouldWrite) {
  const Bytes worked = SampleEngine("Protocol 152", 1400000000);
  const Bytes noDigits = SampleEngine("label", 4294967295u);
  const Bytes core = SampleCore(kWorkedPath);
  const Bytes noPath = SampleCore("");
  const Bytes oddPath = SampleCore("C:\\a \"b\"\nc\r\n\xE9\\UnTemplate.h");
  const Bytes text{'h', 'e', 'l', 'l', 'o'};
  const std::string& lines = kWorkedBuildLines;
  const struct {
    const char* name;
    const Bytes& engine;
    const Bytes* core;
    std::optional<std::string> bytes;
  } cases[] = {
      {"no core: three lines", worked, nullptr, lines},
      {"core not an image: three lines", worked, &text, lines},
      {"no path: an empty value", worked, &noPath, lines + "STR_REF=\"\"\r\n"},
      {"path bytes as they are, LF as CR LF", worked, &oddPath,
       lines + "STR_REF=\"C:\\a \"b\"\r\nc\r\r\n\xE9\\UnTemplate.h\"\r\n"},
      {"no version: D2AZ=0", noDigits, nullptr,
       "D2AZ=0\r\nBUILD_TS=4294967295\r\nBUILD_DATE=\"2106-02-07 06:28:15\"\r\n"},
      {"engine unreadable: no report", text, &core, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InfoTxtBytes(Scan(c.engine, c.core)), c.bytes);
  }
}

TEST(ScanClientTest, ThePathInASectionWithoutAccessIsNotFound) {
  // The loaded page would be PAGE_NOACCESS: the search stops there, as in the process.
  PeBuilder pe;
  Bytes data(32, 0x41);
  data.push_back(0);
  const std::string path = "C:\\x\\UnTemplate.h";
  data.insert(data.end(), path.begin(), path.end());
  data.push_back(0);
  pe.AddSection(".text", kScnText, Bytes{0xC3});
  pe.AddSection(".hidden", kScnData, data);
  const Bytes core = pe.Build();
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const ClientFacts facts = Scan(engine, &core);
  EXPECT_TRUE(facts.core->inspected);
  EXPECT_FALSE(facts.core->buildPath);
}

TEST(ScanClientTest, ALibraryThatFailsWhileReadGivesOnlyThatProblem) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes core = SampleCore(kWorkedPath, 0x3000);
  const struct {
    const char* name;
    bool engineFails;
    std::uint64_t failFrom;
    std::vector<std::string> problems;
    bool coreInspected;
  } cases[] = {
      // The search reaches the point where the core shrank: no path, and no "no build path".
      {"core shrinks under the search", false, 0x1000, {"Core.dll changed while it was read"}, false},
      {"core fails in its headers", false, 0x100, {"Core.dll changed while it was read"}, false},
      {"engine fails in its headers", true, 0x100,
       {"Engine.dll changed while it was read"}, true},
      {"engine fails past its headers", true, 0x400,
       {"Engine.dll changed while it was read"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSource engineSource(engine);
    CountingSource coreSource(core);
    (c.engineFails ? engineSource : coreSource).failFrom = c.failFrom;
    const LibrarySource engineLibrary{"Engine.dll", &engineSource, ""};
    const LibrarySource coreLibrary{"Core.dll", &coreSource, ""};
    const ClientFacts facts = ScanClient(engineLibrary, &coreLibrary);
    EXPECT_EQ(ProblemTexts(facts.problems), c.problems);
    ASSERT_TRUE(facts.core);
    EXPECT_EQ(facts.core->inspected, c.coreInspected);
    EXPECT_EQ(facts.core->buildPath.has_value(), c.engineFails);
    // A failed engine leaves no fact of its own standing, and so no report.
    EXPECT_EQ(facts.engine.protocolVersion.has_value(), !c.engineFails);
    EXPECT_EQ(facts.engine.buildTimestamp.has_value(), !c.engineFails);
    EXPECT_EQ(InfoTxtBytes(facts).has_value(), !c.engineFails);
  }
}

// Whether a library's digest is taken, asked after its scan as the scanner and the page ask
// it: a file that is no image still has bytes to name; one not read whole has none.
TEST(ScanClientTest, OnlyALibraryWhoseBytesTheScanReadWholeWasRead) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  const Bytes notAnImage(600, 0x41);
  const Bytes empty;
  const struct {
    const char* name;
    const Bytes* bytes;  // null: it could not be opened
    std::uint64_t failFrom;
    bool read;
  } cases[] = {
      {"an engine read whole", &engine, UINT64_MAX, true},
      {"a file that is no image", &notAnImage, UINT64_MAX, true},
      {"an empty file", &empty, UINT64_MAX, false},
      {"a file that shrank while it was read", &engine, 0x100, false},
      {"a file that could not be opened", nullptr, UINT64_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<CountingSource> source;
    LibrarySource library{"Engine.dll", nullptr, "cannot be opened: Permission denied"};
    if (c.bytes != nullptr) {
      source.emplace(*c.bytes);
      source->failFrom = c.failFrom;
      library.bytes = &*source;
    }
    (void)ScanClient(library, nullptr);
    EXPECT_EQ(LibraryWasRead(library), c.read);
  }
}

TEST(ScanClientTest, ALibraryThatCannotBeOpenedIsNamedWithItsReason) {
  const Bytes engine = SampleEngine("Protocol 152", 1400000000);
  BufferSource engineSource(engine.data(), engine.size());
  const LibrarySource missingCore{"Core.dll", nullptr, "is not a regular file"};
  const ClientFacts facts = ScanClient(LibrarySource{"Engine.dll", &engineSource, ""}, &missingCore);
  EXPECT_EQ(facts.engine.protocolVersion, 152u);
  EXPECT_EQ(facts.problems,
            (std::vector<Problem>{{ProblemPlace::kCore, "Core.dll is not a regular file"}}));
}

TEST(ClientJsonLineTest, KeepsEveryMemberAndEveryByte) {
  ClientFacts facts;
  facts.engine.protocolText = std::string("Prot\xE9 152\x01", 10);
  facts.engine.protocolVersion = 152;
  facts.engine.buildTimestamp = 1400000000;
  facts.core.emplace().buildPath = "D:\\\xFF\\UnTemplate.h";
  // The problems are the answer's, in its order.
  ClientAnswer answer;
  answer.problems = {{ProblemPlace::kEngine, "one"}, {ProblemPlace::kClient, "two"}};
  const std::string line =
      ClientJsonLine(ClientFiles{"/c/sys", "/c/sys/Engine.dll", "/c/sys/Core.dll", std::nullopt}, facts,
                     answer, false);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json["folder"], "/c/sys");
  EXPECT_EQ(json["engine"], "/c/sys/Engine.dll");
  EXPECT_EQ(json["core"], "/c/sys/Core.dll");
  EXPECT_EQ(json["protocolText"], "Prot\xC3\xA9 152\x01");  // 0xE9 is U+00E9
  EXPECT_EQ(json["protocolVersion"], 152);
  EXPECT_EQ(json["buildTimestamp"], 1400000000);
  EXPECT_EQ(json["buildDate"], "2014-05-13T16:53:20Z");
  EXPECT_EQ(json["buildPath"], "D:\\\xC3\xBF\\UnTemplate.h");
  EXPECT_EQ(json["problems"], nlohmann::json::array({"one", "two"}));
  // The members in their fixed order.
  EXPECT_EQ(line.rfind("{\"folder\":", 0), 0u);
  EXPECT_LT(line.find("\"buildDate\""), line.find("\"buildPath\""));
}

// Characters a terminal or a page obeys rather than shows stand in the line as JSON escapes,
// the same JSON: DEL and a C1 control of a library text, a direction override in a path and
// in a product name. The characters around them stay as they are.
TEST(ClientJsonLineTest, ControlsThatWouldSteerTheDisplayAreEscapes) {
  ClientFacts facts;
  facts.engine.protocolText = std::string("P\x7F\x85\xE9", 4);
  facts.engine.library.productName = "L2\xE2\x80\xAE" "dlroW\xE2\x80\xAC \xE2\x80\x8F\xD8\x9C\xE2\x81\xA6";
  const std::string folder = "/c/\xE2\x80\xAEgnp.exe/\xE2\x80\xAF";  // U+202E, and U+202F kept
  const std::string line = ClientJsonLine(ClientFiles{folder, folder + "/Engine.dll", {}, {}}, facts,
                                          ClientAnswer{}, false);
  EXPECT_NE(line.find(R"("protocolText":"P\u007f\u0085)" "\xC3\xA9\""), std::string::npos) << line;
  EXPECT_NE(line.find(R"("folder":"/c/\u202egnp.exe/)" "\xE2\x80\xAF\""), std::string::npos) << line;
  EXPECT_NE(line.find(R"("productName":"L2\u202edlroW\u202c \u200f\u061c\u2066")"), std::string::npos) << line;
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json["protocolText"], "P\x7F\xC2\x85\xC3\xA9");
  EXPECT_EQ(json["folder"], folder);
}

TEST(ClientJsonLineTest, AbsentFactsAreNullAndBadPathsDoNotStopTheOutput) {
  ClientFacts facts;
  ClientAnswer answer;
  answer.problems = {{ProblemPlace::kEngine, "Engine.dll: 64-bit image"}};
  const std::string line =
      ClientJsonLine(ClientFiles{"/c/\xFF", "/c/\xFF/Engine.dll", {}, {}}, facts, answer, false);
  const nlohmann::json json = nlohmann::json::parse(line);
  for (const char* member : {"core", "protocolText", "protocolVersion", "buildTimestamp",
                             "buildDate", "buildPath"}) {
    SCOPED_TRACE(member);
    EXPECT_TRUE(json[member].is_null());
  }
  EXPECT_EQ(json["folder"], "/c/\xEF\xBF\xBD");  // U+FFFD
  // The nine members of the first release, the four of the catalogue's, then "ruledOut",
  // "verdict", "archive", "dateFits" and "server".
  EXPECT_EQ(json.size(), 18u);
  EXPECT_EQ(json["dateFits"], nlohmann::json::array());
  EXPECT_TRUE(json["server"].is_null());
  EXPECT_TRUE(json["archive"].is_null());
  EXPECT_EQ(json["releases"], nlohmann::json::array());
  EXPECT_EQ(json["ruledOut"], nlohmann::json::array());
  EXPECT_TRUE(json["folderClaim"].is_null());
  EXPECT_EQ(json["fileCiphers"], nlohmann::json::object());
  // The engine is always there; its facts that could not be read are null.
  EXPECT_TRUE(json["libraries"]["engine"]["pdbPath"].is_null());
  EXPECT_TRUE(json["libraries"]["core"].is_null());
  EXPECT_EQ(json["verdict"], "noVersion");
}

TEST(FindBuildPathTest, SaysWhetherThePatternWasFoundApartFromItsText) {
  constexpr std::uint32_t kBase = 0x10000000;
  const struct {
    const char* name;
    Bytes image;
    bool found;
    std::optional<std::string> text;
  } cases[] = {
      {"a path", Concat({{0x00, 'C', ':'}, BuildPathPattern(), Bytes(8, 0)}), true,
       "C:\\UnTemplate.h"},
      {"the pattern alone", Concat({{0x00}, BuildPathPattern()}), true, "\\UnTemplate.h"},
      {"no pattern", Bytes(64, 'x'), false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufferMemory memory;
    ASSERT_TRUE(memory.Add(kBase, c.image));
    const ImageRange range{kBase, kBase + static_cast<std::uint32_t>(c.image.size()) - 1};
    const BuildPathSearch search = FindBuildPath(memory, range);
    EXPECT_EQ(search.found, c.found);
    EXPECT_EQ(search.text, c.text);
  }
}

}  // namespace
}  // namespace l2bi
