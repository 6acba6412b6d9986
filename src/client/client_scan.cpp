#include "client/client_scan.h"

#include <optional>

#include "client/game_libraries.h"
#include "image/debug_record.h"
#include "image/export_lookup.h"
#include "image/image_file.h"
#include "image/image_range.h"
#include "image/pe_headers.h"
#include "image/version_resource.h"
#include "protocol/protocol_probe.h"
#include "protocol/protocol_version.h"

namespace l2bi {
namespace {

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
      facts.exportForwardedTo = lookup.detail;
      facts.problems.push_back(name + " forwards its " + kPrepareLoadName + " export to " +
                               lookup.detail + ": its code is in another library, so what " +
                               "l2buildinfo.exe reads cannot be known from these files");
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

// The library's debug record and version strings, where its headers name them.
LibraryFacts ReadLibraryFacts(const ImageFileView& view) {
  LibraryFacts library;
  const PeHeaders headers = view.headers();
  // A directory the headers do not have, or that cannot be read, is no table.
  const auto directory = [&headers](std::uint32_t index) {
    return headers.DataDirectoryEntry(index).value_or(DataDirectory{});
  };
  const DebugRecord debug = ReadDebugRecord(view, view.extent(), directory(kDebugDirectoryIndex));
  library.pdbPath = debug.pdbPath;
  library.debugTimestamp = debug.debugTimestamp;
  const VersionStrings version =
      ReadVersionStrings(view, view.extent(), directory(kResourceDirectoryIndex));
  library.fileVersion = version.fileVersion;
  library.productVersion = version.productVersion;
  library.productName = version.productName;
  return library;
}

std::optional<ImageFileView> Parse(const LibrarySource& library, ClientFacts& facts) {
  if (library.bytes == nullptr) {
    facts.problems.push_back(library.name + " " + library.openError);
    return std::nullopt;
  }
  ImageFileError error{};
  std::optional<ImageFileView> view = ImageFileView::Parse(*library.bytes, &error);
  if (!view) {
    facts.problems.push_back(library.name + (error.kind == ImageFileErrorKind::kCannotRead ? " " : ": ") +
                             error.message);
  }
  return view;
}

// When a library's bytes failed or changed while its facts were read, those facts (and the
// problems met on the way, which may be the failure's echoes) give way to the failure.
void KeepOnlyIfRead(const LibrarySource& library, std::size_t problemsBefore, ClientFacts& facts,
                    bool engine) {
  if (library.bytes == nullptr) return;
  const std::string failure = library.bytes->failure();
  if (failure.empty()) return;
  facts.problems.resize(problemsBefore);
  facts.problems.push_back(library.name + " " + failure);
  if (engine) {
    facts.protocolText.reset();
    facts.protocolVersion.reset();
    facts.buildTimestamp.reset();
    facts.exportForwardedTo.reset();
    facts.engineLibrary = LibraryFacts();
  } else {
    facts.coreInspected = false;
    facts.buildPath.reset();
    facts.coreLibrary = LibraryFacts();
  }
}

}  // namespace

ClientFacts ScanClient(const LibrarySource& engine, const LibrarySource* core) {
  ClientFacts facts;
  facts.engineLibrary = LibraryFacts();
  if (const std::optional<ImageFileView> view = Parse(engine, facts)) {
    facts.buildTimestamp = view->timestamp();
    ReadProtocol(*view, engine.name, facts);
    facts.engineLibrary = ReadLibraryFacts(*view);
  }
  KeepOnlyIfRead(engine, 0, facts, true);

  if (core == nullptr) {
    facts.problems.push_back("no Core.dll beside " + engine.name);
    return facts;
  }
  // The problems met so far stay whatever becomes of the core's facts; nothing else is kept
  // aside, so that no text is held twice.
  const std::size_t problemsBeforeCore = facts.problems.size();
  facts.coreLibrary = LibraryFacts();
  if (const std::optional<ImageFileView> view = Parse(*core, facts)) {
    ReadBuildPath(*view, core->name, facts);
    facts.coreLibrary = ReadLibraryFacts(*view);
  }
  KeepOnlyIfRead(*core, problemsBeforeCore, facts, false);
  return facts;
}

}  // namespace l2bi
