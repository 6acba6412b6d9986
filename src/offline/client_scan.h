// One client's build facts read straight from its library files, without loading them:
// the same operations as the exe runs on the loaded libraries, over ImageFileViews.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

// One library as handed to the scan: a name for messages (usually the file name as found)
// and either its bytes or the reason it could not be read.
struct LibraryBytes {
  std::string name;
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::string readError;  // non-empty when the file could not be opened or mapped
};

struct ClientFacts {
  // The bytes the exe shows as its title: empty when the text was not found; none when the
  // engine could not be read or lacks the export (the exe would stop before any output).
  std::optional<std::string> protocolText;
  // The number the exe prints and writes as D2AZ; none where info.txt says 0.
  std::optional<std::uint32_t> protocolVersion;
  // The engine's link time stamp, from its file header; none when it could not be read.
  std::optional<std::uint32_t> buildTimestamp;
  // True when the core library is a valid image, so that info.txt has a STR_REF line.
  bool coreInspected = false;
  // The build path found in the core library's image.
  std::optional<std::string> buildPath;
  // Plain-language problems, in the order they were met; empty when every fact was read.
  std::vector<std::string> problems;
};

// Scans a client whose engine library is `engine`; `core` is null when there is none.
ClientFacts ScanClient(const LibraryBytes& engine, const LibraryBytes* core);

// Maps the files and scans them; `corePath` empty when there is no core library. The
// names in problems are the files' names without their folders.
ClientFacts ScanClientFiles(const std::string& enginePath, const std::string& corePath);

// The exact bytes the exe writes to info.txt for this client; none when the exe would
// write no report (the engine could not be read or lacks the export).
std::optional<std::string> InfoTxtBytes(const ClientFacts& facts);

}  // namespace l2bi
