#include "driver/run_inspection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/loader_list.h"
#include "support/pe_builder.h"
#include "support/pe_image.h"
#include "support/worked_example.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kEngine = 0x10000000;
constexpr std::uint32_t kPrepareLoad = kEngine + 0x1000;
constexpr std::uint32_t kText = kEngine + 0x5000;
constexpr std::uint32_t kCore = 0x20000000;
constexpr char kExportName[] = "?PrepareLoad@FL2ReplayManager@@AAEHXZ";
constexpr char kOtherExport[] = "?PrepareSave@FL2ReplayManager@@AAEHXZ";

// In the built engine image.
constexpr std::uint32_t kExportDirectoryEntry = kOptionalHeaderOffset + 0x60;  // DataDirectory[0]
constexpr std::uint32_t kNumberOfNames = 0x18;   // in IMAGE_EXPORT_DIRECTORY
constexpr std::uint32_t kAddressOfNames = 0x20;  // in IMAGE_EXPORT_DIRECTORY

const std::string& kPath = kWorkedPath;

enum class EngineExport { kExported, kForwarded, kAbsent };

// Engine.dll's image as the loader maps it: the export's thunk at +0x1000, the method it
// jumps to at +0x2000, the text at +0x5000, and an export table after them.
Bytes EngineImage(const std::string& protocolText, EngineExport kind) {
  PeBuilder pe;
  pe.imageBase = kEngine;
  pe.flat = true;  // the file's bytes are the loaded image's
  Bytes code(0x1040, 0xCC);                            // int3
  const Bytes thunk = {0xE9, 0xFB, 0x0F, 0x00, 0x00};  // jmp +0x1000
  std::copy(thunk.begin(), thunk.end(), code.begin());
  std::fill(code.begin() + 0x1000, code.end(), 0x90);  // nop
  code[0x1000 + 26] = 0x68;                            // push imm32
  Put32(code, 0x1000 + 27, kText);
  const std::uint32_t textRva = pe.AddSection(".text", kScnText, code, 0x4000);
  Bytes text(protocolText.begin(), protocolText.end());
  text.push_back(0);
  pe.AddSection(".rdata", kScnRdata, text);
  pe.AddExport(kOtherExport, textRva + 0x1030);
  if (kind == EngineExport::kExported) pe.AddExport(kExportName, kPrepareLoad - kEngine);
  if (kind == EngineExport::kForwarded) pe.AddForwarder(kExportName, "Other.PrepareLoad");
  return pe.Build();
}

// A client as the run finds it: Engine.dll whose export jumps to code that pushes the
// text, both libraries in the loader's list, and Core.dll's image holding the build path.
struct Client {
  std::string text = "Protocol 152";
  bool exportPresent = true;  // the loader resolves the export
  EngineExport exportInTable = EngineExport::kExported;
  std::function<void(Bytes& image)> changeEngine;  // applied to the built image
  bool corePresent = true;
  bool coreHoldsPath = true;
  bool engineInLoaderList = true;

  void Install(FakePlatform& platform) const {
    platform.libraries[L"Engine.dll"] = kEngine;
    if (exportPresent) platform.exports[{kEngine, kExportName}] = kPrepareLoad;
    if (corePresent) platform.libraries[L"Core.dll"] = kCore;

    Bytes engine = EngineImage(text, exportInTable);
    if (changeEngine) changeEngine(engine);
    platform.memory.Add(kEngine, engine);

    std::vector<ModuleRecord> modules = {{0x00400000, 1}};
    if (engineInLoaderList) modules.push_back({kEngine, 1400000000});
    if (corePresent) modules.push_back({kCore, 1234});
    LoaderList(modules).AddTo(platform.memory);
    platform.teb = kTestTeb;

    Bytes image = MinimalImage(0x3000, 0x3000);
    if (coreHoldsPath) {
      std::copy(kPath.begin(), kPath.end(), image.begin() + 0x2000);  // the zero follows
    }
    platform.memory.Add(kCore, image);
  }
};

void RunWith(FakePlatform& platform, const Client& client) {
  client.Install(platform);
  platform.Run();
}

// Runs that get as far as the report: the title, the console line and the engine's release
// are the same in each; the report holds what the client has, with gaps for what it lacks.
TEST(RunInspectionTest, WritesWhatTheClientHoldsAndLeavesGapsForTheRest) {
  const struct {
    const char* name;
    std::function<void(Client&, FakePlatform&)> change;
    std::vector<std::wstring> loaded;
    std::string report;
    bool reportClosed;
  } cases[] = {
      {"a whole client", nullptr, {L"Engine.dll", L"Core.dll"}, kWorkedInfoTxt, true},
      // A forwarded export is there: the loader resolves it in the other library, and the
      // run goes on with the address it gives.
      {"a forwarded export", [](Client& c, FakePlatform&) { c.exportInTable = EngineExport::kForwarded; },
       {L"Engine.dll", L"Core.dll"}, kWorkedInfoTxt, true},
      {"no Core.dll: three lines", [](Client& c, FakePlatform&) { c.corePresent = false; },
       {L"Engine.dll", L"Core.dll"}, kWorkedBuildLines, true},
      {"no build path: an empty value", [](Client& c, FakePlatform&) { c.coreHoldsPath = false; },
       {L"Engine.dll", L"Core.dll"}, kWorkedBuildLines + "STR_REF=\"\"\r\n", true},
      {"engine missing from the loader's list: time stamp 0",
       [](Client& c, FakePlatform&) { c.engineInLoaderList = false; }, {L"Engine.dll", L"Core.dll"},
       "D2AZ=152\r\nBUILD_TS=0\r\nBUILD_DATE=\"1970-01-01 12:00:00\"\r\nSTR_REF=\"" + kPath + "\"\r\n",
       true},
      {"a report that cannot be opened changes nothing else",
       [](Client&, FakePlatform& p) { p.reportFileOpens = false; }, {L"Engine.dll", L"Core.dll"}, "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Client client;
    if (c.change) c.change(client, platform);
    RunWith(platform, client);
    EXPECT_EQ(platform.loaded, c.loaded);
    EXPECT_EQ(platform.exportsResolved, std::vector<std::string>{kExportName});
    EXPECT_EQ(platform.titles, std::vector<std::string>{"Protocol 152"});
    EXPECT_EQ(platform.ConsoleOutput(), "\n\tLineage 2 Protocol Version: 152\n\n");
    EXPECT_EQ(platform.fileBytes, c.report);
    EXPECT_EQ(platform.fileClosed, c.reportClosed);
    EXPECT_EQ(platform.released, std::vector<std::uint32_t>{kEngine});  // Core.dll is kept
    EXPECT_EQ(platform.exitCode, 0u);
  }
}

TEST(RunInspectionTest, WithoutTheEngineEndsAtOnceWithNoOutput) {
  FakePlatform platform;
  platform.Run();
  EXPECT_EQ(platform.loaded, std::vector<std::wstring>{L"Engine.dll"});
  EXPECT_TRUE(platform.titles.empty());
  EXPECT_EQ(platform.ConsoleOutput(), "");
  EXPECT_TRUE(platform.filesCreated.empty());
  EXPECT_TRUE(platform.released.empty());
  EXPECT_EQ(platform.exitCode, 0u);
}

// The run loaded the engine, released it once and ended with nothing shown or written.
void ExpectEndedAsWithoutTheExport(const FakePlatform& platform) {
  EXPECT_EQ(platform.loaded, std::vector<std::wstring>{L"Engine.dll"});
  EXPECT_TRUE(platform.titles.empty());
  EXPECT_EQ(platform.ConsoleOutput(), "");
  EXPECT_TRUE(platform.filesCreated.empty());
  EXPECT_EQ(platform.released, std::vector<std::uint32_t>{kEngine});
  EXPECT_EQ(platform.exitCode, 0u);
}

TEST(RunInspectionTest, WithoutTheExportReleasesTheEngineOnceAndEnds) {
  FakePlatform platform;
  Client client;
  client.exportPresent = false;
  RunWith(platform, client);
  ExpectEndedAsWithoutTheExport(platform);
}

// The export directory's offset in the built image, for changing its fields.
std::uint32_t ExportDirectory(const Bytes& image) { return Get32(image, kExportDirectoryEntry); }

// Export tables that would make the loader fault, or that lack the export: the loader is
// never asked, and the run ends as it does without the export.
TEST(RunInspectionTest, AnExportTableThatCannotBeTrustedEndsTheRunAsAMissingExport) {
  const struct {
    const char* what;
    EngineExport exportInTable;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"export directory past the image", EngineExport::kExported,
       [](Bytes& image) { Put32(image, kExportDirectoryEntry, 0x7FFFF000); }},
      {"name pointer table past the image", EngineExport::kExported,
       [](Bytes& image) { Put32(image, ExportDirectory(image) + kAddressOfNames, 0x7FFFF000); }},
      {"NumberOfNames 0xFFFFFFFF", EngineExport::kExported,
       [](Bytes& image) { Put32(image, ExportDirectory(image) + kNumberOfNames, 0xFFFFFFFF); }},
      {"no export table", EngineExport::kExported,
       [](Bytes& image) { Put32(image, kExportDirectoryEntry, 0); }},
      {"only another export", EngineExport::kAbsent, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    Client client;
    client.exportInTable = c.exportInTable;
    client.changeEngine = c.change;
    RunWith(platform, client);
    EXPECT_TRUE(platform.exportsResolved.empty());
    ExpectEndedAsWithoutTheExport(platform);
  }
}

TEST(RunInspectionTest, ShowsTheWholeTextAsTitleAndReadsOnlyItsDigits) {
  const struct {
    std::string text;
    std::string console;
    std::string version;
  } cases[] = {
      {"Release 412 (build 7)", "\n\tLineage 2 Protocol Version: 4127\n\n", "4127"},
      {"label", "", "0"},
      {"", "", "0"},
      {"r12 b345 c678901", "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakePlatform platform;
    Client client;
    client.text = c.text;
    RunWith(platform, client);
    EXPECT_EQ(platform.titles, std::vector<std::string>{c.text});
    EXPECT_EQ(platform.ConsoleOutput(), c.console);
    EXPECT_EQ(platform.fileBytes.substr(0, platform.fileBytes.find('\r')), "D2AZ=" + c.version);
    EXPECT_EQ(platform.exitCode, 0u);
  }
}

}  // namespace
}  // namespace l2bi
