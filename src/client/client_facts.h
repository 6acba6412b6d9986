// What is known of one client: where its libraries are, and the build facts read from them.
// The exe's run, the scanner and the page fill and read these same records.
#pragma once

#include <cstdint>
#include <map>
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

// What a library file says of itself beyond the build facts: a second path and a second
// date from its debug record, its version resource, and its SHA-256 when that was asked
// for. Each is none where the file does not have it or it could not be read.
struct LibraryFacts {
  std::optional<std::string> pdbPath;          // bytes as the file holds them
  std::optional<std::uint32_t> debugTimestamp;  // of the CodeView debug entry
  std::optional<std::string> fileVersion;      // UTF-8
  std::optional<std::string> productVersion;   // UTF-8
  std::optional<std::string> productName;      // UTF-8
  std::optional<std::string> sha256;           // 64 lower-case hex digits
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
  // The engine's and the core's own facts; none for a library that is not there at all.
  std::optional<LibraryFacts> engineLibrary;
  std::optional<LibraryFacts> coreLibrary;
  // The client's encrypted files by the number of their cipher ("Lineage2Ver413" counts
  // under 413): how many files of the system folder carry each.
  std::map<std::uint32_t, std::uint32_t> fileCiphers;
  // Plain-language problems, in the order they were met; empty when every fact was read.
  std::vector<std::string> problems;
};

}  // namespace l2bi
