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
  // 00:00:00 and the last day at 23:59:59. Each end may be set alone: a window open at the
  // other end rules nothing out on that side. Neither set: no window.
  std::optional<std::uint32_t> builtFrom, builtTo;
  // For an end computed from dated signs, one sentence naming the sign it rests on, e.g.
  // "12 months before Freya (test server, KR), 2010-01-20". None for an end written by hand
  // and for an end that is not set.
  std::optional<std::string> fromBasis, toBasis;
  std::vector<std::string> sha256;          // Engine.dll files of this release, 64 lower-case hex digits
  Confidence confidence = Confidence::kLow;
  std::vector<std::string> sources;         // never empty
  // The names of the entries of the same line whose reading of a shared protocol number this
  // entry disputes ("Gracia Part 1" for the reading of 851 as Hellbound).
  std::vector<std::string> disputes;
  std::string origin;                       // "built-in" or the path of the user's file
};

}  // namespace l2bi
