// What is known of one client: where its libraries are, and the build facts read from them,
// each under the library it comes from. The exe's run, the scanner and the page fill and read
// these same records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace l2bi {

// Where a client's libraries were found, as the user gave or the search found them. Inside an
// archive, each is the archive's path and the path inside it: "c.7z: L2EU-x/system".
struct ClientFiles {
  std::string folder;
  std::string engine;
  std::optional<std::string> core;
  std::optional<std::string> archive;  // the archive's path; none on disk
};

// Where a client is, as its line in a list and its catalogue entry name it: its folder, or,
// for libraries given loose (the page's files dropped without a folder), the engine as given.
inline const std::string& PlaceName(const ClientFiles& files) {
  return files.folder.empty() ? files.engine : files.folder;
}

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

// What the engine library gives.
struct EngineFacts {
  // The bytes the exe shows as its title: empty when the text was not found; none when the
  // engine could not be read or lacks the export (the exe would stop before any output).
  std::optional<std::string> protocolText;
  // The number the exe prints and writes as D2AZ; none where info.txt says 0.
  std::optional<std::uint32_t> protocolVersion;
  // The engine's link time stamp; none when it could not be read.
  std::optional<std::uint32_t> buildTimestamp;
  // The "Library.Function" that the engine's PrepareLoad export forwards to: the loader
  // would follow it, so what the exe reads then lies in another library.
  std::optional<std::string> exportForwardedTo;
  LibraryFacts library;
};

// What the core library gives.
struct CoreFacts {
  // True when the core library is a valid image, so that info.txt has a STR_REF line.
  bool inspected = false;
  // The build path found in the core library's image.
  std::optional<std::string> buildPath;
  LibraryFacts library;
};

// Which of a client's facts a problem may have stopped: those of the engine, those of the
// core, or neither (its folder, its other files, what the catalogue makes of it).
enum class ProblemPlace { kEngine, kCore, kClient };

struct Problem {
  ProblemPlace place;
  std::string text;  // one plain-language sentence, UTF-8

  bool operator==(const Problem& other) const {
    return place == other.place && text == other.text;
  }
};

struct ClientFacts {
  EngineFacts engine;
  std::optional<CoreFacts> core;  // none when the client has no core library
  // The client's encrypted files by the number of their cipher ("Lineage2Ver413" counts
  // under 413): how many files of the system folder carry each.
  std::map<std::uint32_t, std::uint32_t> fileCiphers;
  // The problems, in the order they were met; empty when every fact was read.
  std::vector<Problem> problems;

  void AddProblem(ProblemPlace place, std::string text) {
    problems.push_back(Problem{place, std::move(text)});
  }
};

}  // namespace l2bi
