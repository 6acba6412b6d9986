// One known client release: the record the catalogue is made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

// How far an entry can be trusted: high = two or more independent sources agree, medium = one
// good source or sources that partly disagree, low = one weak source. Declared best first, so
// that a smaller value is a better fit.
enum class Confidence { kHigh, kMedium, kLow };

struct Release {
  std::string line;                         // "Main", "Classic", "Essence" or a user's own name
  std::string name;                         // "Gracia Epilogue"
  std::vector<std::uint32_t> protocols;     // never empty, each at most 2147483647
  std::vector<std::string> regions;         // may be empty: the entry names no region
  // The window in which the release's engines were linked, in UTC seconds: the first day at
  // 00:00:00 and the last day at 23:59:59. Either may be set alone: a window open at that end.
  std::optional<std::uint32_t> builtFrom, builtTo;
  // For a computed end, the dated signs it rests on, as one sentence; none for an end written
  // in the file or not set.
  std::optional<std::string> fromBasis, toBasis;
  std::vector<std::string> sha256;          // Engine.dll files of this release, 64 lower-case hex digits
  Confidence confidence = Confidence::kLow;
  std::vector<std::string> sources;         // never empty
  std::vector<std::string> disputes;        // names of the entries this one is the other reading of
  std::string origin;                       // "built-in" or the path of the user's file
};

}  // namespace l2bi
