// Which catalogue entries a client may be: matching by protocol number, link date and hash,
// without ever guessing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "report/calendar.h"

namespace l2bi {

// Engines linked up to this long outside an entry's window still fit it. Windows are drawn
// from public release dates, which say when people saw a release, not when its engine was
// linked, and a build machine's clock can be off: only a date clearly outside rules out.
constexpr std::uint32_t kWindowMarginSeconds = 30u * kSecondsPerDay;

enum class MatchKind {
  kSha256,           // the engine's SHA-256 is one the entry lists
  kProtocolAndDate,  // the entry holds the protocol and its window holds the link date
  kProtocol,         // the entry holds the protocol; the date says nothing about it
};

// How the engine's link date stands to an entry's window, widened by kWindowMarginSeconds.
enum class DateFit {
  kNoDate,    // the engine's link date is not known
  kNoWindow,  // the entry has no window
  kInside,    // inside the window itself
  kNear,      // outside the window, but within the margin of it
  kOutside,   // more than the margin outside: rules the entry out
};

struct ReleaseCandidate {
  const Release* release;  // points into the catalogue passed to MatchReleases
  MatchKind match;
  DateFit fit;
};

enum class MatchVerdict {
  kNoVersion,      // no protocol version was read, and no hash matched
  kUnknownNumber,  // no entry holds the version
  kExact,          // the engine's SHA-256 is listed
  kOne,            // exactly one entry fits
  kAmbiguous,      // several entries fit; the files cannot tell them apart
  kDateFitsNone,   // entries hold the version, but the link date lies outside all their windows
};

struct ReleaseMatch {
  MatchVerdict verdict = MatchVerdict::kNoVersion;
  std::vector<ReleaseCandidate> candidates;  // best fit first; empty for kNoVersion, kUnknownNumber
  // The other entries that hold the version, in catalogue order: those whose window the link
  // date lies clearly outside (DateFit::kOutside), or, for kExact, every one whose entry does
  // not list the engine's digest (its fit says how the date stands to it).
  std::vector<ReleaseCandidate> ruledOut;
  std::optional<std::uint32_t> protocolVersion;  // the version matched on, as given
  std::optional<std::uint32_t> buildTimestamp;   // the link date matched on, as given
};

// How `timestamp` (none: not known) stands to the window of `release`. An end the entry
// does not set leaves the window open on that side.
DateFit FitDate(const Release& release, std::optional<std::uint32_t> timestamp);

// Matches a client against `catalogue` (the built-in entries first, then the user's, in their
// files' order). The rules, in order:
// - An entry listing `engineSha256` (compared in lower case) is an exact match, whatever the
//   version says: only such entries are candidates, as kSha256, and the verdict is kExact.
// - Without a version the verdict is kNoVersion; with one no entry holds, kUnknownNumber. The
//   nearest number is never offered.
// - The candidates are the entries holding the version. With a link date, an entry whose
//   window lies more than kWindowMarginSeconds away from it is ruled out, one whose window
//   (widened by the margin) holds it is kProtocolAndDate, and one without a window stays as
//   kProtocol; a window open at one end holds every date on that side. When every candidate
//   is ruled out the verdict is kDateFitsNone and all of them are candidates again, as
//   kProtocol, and none is ruled out.
// - Order: kProtocolAndDate before kProtocol, then confidence high to low, then catalogue
//   order. One candidate left is kOne, several kAmbiguous.
// The candidates point into `catalogue`, which must outlive the result.
ReleaseMatch MatchReleases(const std::vector<Release>& catalogue,
                           std::optional<std::uint32_t> protocolVersion,
                           std::optional<std::uint32_t> buildTimestamp,
                           const std::optional<std::string>& engineSha256);

}  // namespace l2bi
