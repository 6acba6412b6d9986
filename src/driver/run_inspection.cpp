#include "driver/run_inspection.h"

#include <optional>
#include <string>

#include "client/build_facts.h"
#include "client/client_facts.h"
#include "client/game_libraries.h"
#include "client/info_txt.h"
#include "image/image_range.h"
#include "image/module_table.h"
#include "image/export_lookup.h"
#include "protocol/protocol_probe.h"
#include "protocol/protocol_version.h"
#include "report/build_info_report.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kExitCode = 0;

// Everything between resolving the export and releasing the engine library.
void InspectBuild(Platform& platform, std::uint32_t engine, std::uint32_t prepareLoad) {
  const MemoryView& memory = platform.Memory();
  ClientFacts facts;

  // The text is copied out of the engine library before anything is done with it.
  EngineFacts& engineFacts = facts.engine;
  engineFacts.protocolText = ReadProtocolText(memory, prepareLoad);
  platform.ShowConsoleTitle(*engineFacts.protocolText);
  const std::uint32_t version =
      ParseProtocolVersion(*engineFacts.protocolText, platform.StandardOutput());
  if (version != 0) engineFacts.protocolVersion = version;

  // Never released: the build path is read out of its image right up to the end.
  const std::uint32_t core = platform.LoadGameLibrary(kCoreLibraryName);

  // Looked up after Core.dll is loaded, so that the snapshot holds it. An engine missing
  // from the loader's list leaves the record, and so the time stamp, at zero.
  ModuleRecord engineRecord{};
  const std::optional<std::uint32_t> listHead =
      FindModuleListHead(memory, platform.ThreadEnvironmentBlock());
  if (listHead) FindModuleRecord(memory, *listHead, engine, engineRecord);
  engineFacts.buildTimestamp = engineRecord.timestamp;

  ImageRange coreRange{0, 0};
  if (GetImageRange(memory, core, &coreRange)) {
    CoreFacts& coreFacts = facts.core.emplace();
    coreFacts.inspected = true;
    const BuildPathSearch path = FindBuildPath(memory, coreRange);
    // A path that ends where the image stops being readable is written empty.
    if (path.found) coreFacts.buildPath = path.text.value_or(std::string());
  }

  // Every byte comes from the one function that also answers for the scanner and the page.
  BuildInfoReport report(platform);
  report.Open();
  report.Write(*InfoTxtBytes(facts));
  report.Close();
}

// The loader trusts the export table it searches, and a table that points outside the
// image makes it fault inside GetProcAddress. So the export is looked up first with
// checked reads of the loaded image, and the loader is asked only about an export that
// is there.
bool ExportIsSafeToResolve(const MemoryView& memory, std::uint32_t engine) {
  switch (FindExport(memory, engine, kPrepareLoadExport).status) {
    case ExportStatus::kFound:
    case ExportStatus::kForwarded:  // there too: the loader resolves it in the other library
      return true;
    case ExportStatus::kNotFound:
    case ExportStatus::kMalformed:
      return false;
  }
  return false;
}

}  // namespace

void RunInspection(Platform& platform) {
  const std::uint32_t engine = platform.LoadGameLibrary(kEngineLibraryName);
  if (engine != 0) {
    if (ExportIsSafeToResolve(platform.Memory(), engine)) {
      const std::uint32_t prepareLoad = platform.FindExport(engine, kPrepareLoadExport);
      if (prepareLoad != 0) InspectBuild(platform, engine, prepareLoad);
    }
    platform.ReleaseLibrary(engine);
  }
  platform.TerminateProcess(kExitCode);
}

}  // namespace l2bi
