#include "client/client_scan.h"

#include <optional>

#include "client/build_facts.h"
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
  EngineFacts& read = facts.engine;
  const auto problem = [&facts](std::string text) {
    facts.AddProblem(ProblemPlace::kEngine, std::move(text));
  };
  const ExportLookup lookup = FindExport(engine, engine.imageBase(), kPrepareLoadExport);
  switch (lookup.status) {
    case ExportStatus::kFound:
      break;
    case ExportStatus::kNotFound:
      problem(name + " has no " + kPrepareLoadName + " export");
      return;
    case ExportStatus::kForwarded:
      read.exportForwardedTo = lookup.detail;
      problem(name + " forwards its " + kPrepareLoadName + " export to " + lookup.detail +
              ": its code is in another library, so what l2buildinfo.exe reads cannot be "
              "known from these files");
      return;
    case ExportStatus::kMalformed:
      problem(name + ": malformed export table: " + lookup.detail);
      return;
  }
  read.protocolText = ReadProtocolText(engine, lookup.address);
  if (read.protocolText->empty()) {
    problem("protocol text not found in " + name +
            ": its code may be packed or protected; l2buildinfo.exe, run in the client "
            "folder, reads it after the client's own start-up code has run");
    return;
  }
  read.protocolVersion = ReadProtocolVersion(*read.protocolText);
  if (!read.protocolVersion) {
    problem("the protocol text holds no usable version number");
  }
}

void ReadBuildPath(const ImageFileView& core, const std::string& name, ClientFacts& facts) {
  CoreFacts& read = *facts.core;
  const std::optional<ImageRange> range = core.SearchRange();
  if (!range) {
    facts.AddProblem(ProblemPlace::kCore,
                     name + ": an ImageBase of 0 cannot be searched without loading the library");
    return;
  }
  read.inspected = true;
  read.buildPath = FindBuildPath(core, *range).text;
  if (!read.buildPath) {
    facts.AddProblem(ProblemPlace::kCore, "no build path (\\UnTemplate.h) in " + name);
  }
}

// The library's debug record and version strings, where its headers name them.
LibraryFacts ReadLibraryFacts(const ImageFileView& view) {
  LibraryFacts library;
  const PeHeaders headers = view.headers();
  const DebugRecord debug =
      ReadDebugRecord(view, view.extent(), headers.DataDirectoryOrNone(kDebugDirectoryIndex));
  library.pdbPath = debug.pdbPath;
  library.debugTimestamp = debug.debugTimestamp;
  const VersionStrings version =
      ReadVersionStrings(view, view.extent(), headers.DataDirectoryOrNone(kResourceDirectoryIndex));
  library.fileVersion = version.fileVersion;
  library.productVersion = version.productVersion;
  library.productName = version.productName;
  return library;
}

std::optional<ImageFileView> Parse(const LibrarySource& library, ProblemPlace place,
                                   ClientFacts& facts) {
  if (library.bytes == nullptr) {
    facts.AddProblem(place, library.name + " " + library.openError);
    return std::nullopt;
  }
  ImageFileError error{};
  std::optional<ImageFileView> view = ImageFileView::Parse(*library.bytes, &error);
  if (!view) {
    facts.AddProblem(place, library.name +
                                (error.kind == ImageFileErrorKind::kCannotRead ? " " : ": ") +
                                error.message);
  }
  return view;
}

// True when the library's bytes were read whole and unchanged. When its source failed or
// changed while its facts were read, those facts and the problems met on the way (which may
// be the failure's echoes) give way to the failure, and the caller drops the facts.
bool ReadWhole(const LibrarySource& library, std::size_t problemsBefore, ProblemPlace place,
               ClientFacts& facts) {
  if (library.bytes == nullptr) return true;
  std::string failure = library.bytes->failure();
  if (failure.empty()) return true;
  facts.problems.resize(problemsBefore);
  facts.AddProblem(place, library.name + " " + failure);
  return false;
}

}  // namespace

bool LibraryWasRead(const LibrarySource& library) {
  return library.bytes != nullptr && library.bytes->size() > 0 && library.bytes->failure().empty();
}

ClientFacts ScanClient(const LibrarySource& engine, const LibrarySource* core) {
  ClientFacts facts;
  if (const std::optional<ImageFileView> view = Parse(engine, ProblemPlace::kEngine, facts)) {
    facts.engine.buildTimestamp = view->timestamp();
    ReadProtocol(*view, engine.name, facts);
    facts.engine.library = ReadLibraryFacts(*view);
  }
  if (!ReadWhole(engine, 0, ProblemPlace::kEngine, facts)) facts.engine = EngineFacts();

  if (core == nullptr) return facts;
  // The problems met so far stay whatever becomes of the core's facts; nothing else is kept
  // aside, so that no text is held twice.
  const std::size_t problemsBeforeCore = facts.problems.size();
  facts.core = CoreFacts();
  if (const std::optional<ImageFileView> view = Parse(*core, ProblemPlace::kCore, facts)) {
    ReadBuildPath(*view, core->name, facts);
    facts.core->library = ReadLibraryFacts(*view);
  }
  if (!ReadWhole(*core, problemsBeforeCore, ProblemPlace::kCore, facts)) facts.core = CoreFacts();
  return facts;
}

ClientFacts ScanUnpackedClient(const LibrarySource& engine, const LibrarySource* core,
                               const std::map<std::uint32_t, std::uint32_t>& fileCiphers,
                               const std::vector<std::string>& folderProblems) {
  ClientFacts facts = ScanClient(engine, core);
  facts.fileCiphers = fileCiphers;
  for (const std::string& problem : folderProblems) facts.AddProblem(ProblemPlace::kClient, problem);
  return facts;
}

}  // namespace l2bi
