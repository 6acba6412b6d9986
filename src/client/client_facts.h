// What is known of one client: where its libraries are, and the build facts read from them.
// The exe's run, the scanner and the page fill and read these same records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

// Where a client's libraries were found, as the user gave or the search found them.
struct ClientFiles {
  std::string folder;
  std::string engine;
  std::optional<std::string> core;
};

struct ClientFacts {
  // The bytes the exe shows as its title: empty when the text was not found; none when the
  // engine could not be read or lacks the export (the exe would stop before any output).
  std::optional<std::string> protocolText;
  // The number the exe prints and writes as D2AZ; none where info.txt says 0.
  std::optional<std::uint32_t> protocolVersion;
  // The engine's link time stamp; none when it could not be read.
  std::optional<std::uint32_t> buildTimestamp;
  // True when the core library is a valid image, so that info.txt has a STR_REF line.
  bool coreInspected = false;
  // The build path found in the core library's image.
  std::optional<std::string> buildPath;
  // The "Library.Function" that the engine's PrepareLoad export forwards to: the loader
  // would follow it, so what the exe reads then lies in another library.
  std::optional<std::string> exportForwardedTo;
  // Plain-language problems, in the order they were met; empty when every fact was read.
  std::vector<std::string> problems;
};

}  // namespace l2bi
