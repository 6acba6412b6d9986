#include "offline/client_scan.h"

#include "driver/game_libraries.h"
#include "image/image_range.h"
#include "offline/export_lookup.h"
#include "offline/image_file.h"
#include "offline/mapped_file.h"
#include "protocol/protocol_probe.h"
#include "protocol/protocol_version.h"
#include "report/build_date.h"
#include "report/build_info_report.h"

namespace l2bi {
namespace {

constexpr char kPrepareLoadName[] = "FL2ReplayManager::PrepareLoad";

// The protocol text and version, as the exe reads them from the loaded engine.
void ReadProtocol(const ImageFileView& engine, const std::string& name, ClientFacts& facts) {
  const ExportLookup lookup = FindExport(engine, engine.imageBase(), kPrepareLoadExport);
  switch (lookup.status) {
    case ExportStatus::kFound:
      break;
    case ExportStatus::kNotFound:
      facts.problems.push_back(name + " has no " + kPrepareLoadName + " export");
      return;
    case ExportStatus::kForwarded:
      facts.problems.push_back(name + " forwards its " + kPrepareLoadName + " export to " +
                               lookup.detail + ", so its code is not in this file");
      return;
    case ExportStatus::kMalformed:
      facts.problems.push_back(name + ": malformed export table: " + lookup.detail);
      return;
  }
  const std::optional<std::uint32_t> code = ResolveJumpThunks(engine, lookup.address);
  facts.protocolText = code ? FindProtocolString(engine, *code) : std::string();
  if (facts.protocolText->empty()) {
    facts.problems.push_back(
        "protocol text not found in " + name +
        ": its code may be packed or protected; l2buildinfo.exe, run in the client folder, "
        "reads it after the client's own start-up code has run");
    return;
  }
  facts.protocolVersion = ReadProtocolVersion(*facts.protocolText);
  if (!facts.protocolVersion) {
    facts.problems.push_back("the protocol text holds no usable version number");
  }
}

void ReadBuildPath(const ImageFileView& core, const std::string& name, ClientFacts& facts) {
  ImageRange range{0, 0};
  // The headers were checked when the view was laid out: only an image base of 0 is left.
  if (!GetImageRange(core, core.imageBase(), &range)) {
    facts.problems.push_back(name +
                             ": an ImageBase of 0 cannot be searched without loading the library");
    return;
  }
  facts.coreInspected = true;
  const std::optional<std::uint32_t> path = FindSourcePathReference(core, range);
  if (path) facts.buildPath = ReadCString(core, *path);
  if (!facts.buildPath) facts.problems.push_back("no build path (\\UnTemplate.h) in " + name);
}

std::optional<ImageFileView> Parse(const LibraryBytes& library, ClientFacts& facts) {
  if (!library.readError.empty()) {
    facts.problems.push_back(library.name + " " + library.readError);
    return std::nullopt;
  }
  ImageFileError error{};
  std::optional<ImageFileView> view = ImageFileView::Parse(library.data, library.size, &error);
  if (!view) facts.problems.push_back(library.name + ": " + error.message);
  return view;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's bytes for the scan, or its read error; `file` keeps the mapping alive.
LibraryBytes Load(const std::string& path, MappedFile& file) {
  LibraryBytes library;
  library.name = FileName(path);
  if (file.Open(path, &library.readError)) {
    library.data = file.data();
    library.size = file.size();
  }
  return library;
}

}  // namespace

ClientFacts ScanClient(const LibraryBytes& engine, const LibraryBytes* core) {
  ClientFacts facts;
  if (const std::optional<ImageFileView> view = Parse(engine, facts)) {
    facts.buildTimestamp = view->timestamp();
    ReadProtocol(*view, engine.name, facts);
  }
  if (core == nullptr) {
    facts.problems.push_back("no Core.dll beside " + engine.name);
  } else if (const std::optional<ImageFileView> view = Parse(*core, facts)) {
    ReadBuildPath(*view, core->name, facts);
  }
  return facts;
}

ClientFacts ScanClientFiles(const std::string& enginePath, const std::string& corePath) {
  MappedFile engineFile;
  MappedFile coreFile;
  const LibraryBytes engine = Load(enginePath, engineFile);
  if (corePath.empty()) return ScanClient(engine, nullptr);
  const LibraryBytes core = Load(corePath, coreFile);
  return ScanClient(engine, &core);
}

std::optional<std::string> InfoTxtBytes(const ClientFacts& facts) {
  // The exe writes no report when it stops before reading the text.
  if (!facts.protocolText || !facts.buildTimestamp) return std::nullopt;
  const std::uint32_t timestamp = *facts.buildTimestamp;
  std::string bytes =
      BuildLinesText(facts.protocolVersion.value_or(0), timestamp, FormatBuildDate(timestamp));
  if (facts.coreInspected) bytes += SourcePathLineText(facts.buildPath);
  return bytes;
}

}  // namespace l2bi
