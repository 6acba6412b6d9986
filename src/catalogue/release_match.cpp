#include "catalogue/release_match.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace l2bi {
namespace {

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

bool HoldsProtocol(const Release& release, std::uint32_t protocol) {
  return std::find(release.protocols.begin(), release.protocols.end(), protocol) !=
         release.protocols.end();
}

enum class DateFit { kNoWindow, kInside, kOutside };

DateFit FitDate(const Release& release, std::uint32_t timestamp) {
  if (!release.builtFrom && !release.builtTo) return DateFit::kNoWindow;
  // In 64 bits: a window near either end of the 32-bit range widens past it. An end that is
  // not set rules nothing out on its side.
  const std::uint64_t stamp = timestamp;
  const bool inside =
      (!release.builtFrom || stamp + kWindowMarginSeconds >= *release.builtFrom) &&
      (!release.builtTo || stamp <= std::uint64_t{*release.builtTo} + kWindowMarginSeconds);
  return inside ? DateFit::kInside : DateFit::kOutside;
}

// Best fit first; the catalogue index keeps entries of equal rank in the catalogue's order.
void Rank(const std::vector<Release>& catalogue, std::vector<ReleaseCandidate>* candidates) {
  const auto rank = [&catalogue](const ReleaseCandidate& c) {
    const bool dated = c.match == MatchKind::kProtocolAndDate;
    const auto index = static_cast<std::size_t>(c.release - catalogue.data());
    return std::make_tuple(!dated, static_cast<int>(c.release->confidence), index);
  };
  std::sort(candidates->begin(), candidates->end(),
            [&rank](const ReleaseCandidate& a, const ReleaseCandidate& b) { return rank(a) < rank(b); });
}

}  // namespace

ReleaseMatch MatchReleases(const std::vector<Release>& catalogue,
                           std::optional<std::uint32_t> protocolVersion,
                           std::optional<std::uint32_t> buildTimestamp,
                           const std::optional<std::string>& engineSha256) {
  ReleaseMatch result;
  result.protocolVersion = protocolVersion;

  if (engineSha256) {
    const std::string digest = LowerCase(*engineSha256);
    for (const Release& release : catalogue) {
      if (std::find(release.sha256.begin(), release.sha256.end(), digest) != release.sha256.end()) {
        result.candidates.push_back({&release, MatchKind::kSha256});
      }
    }
    if (!result.candidates.empty()) {
      Rank(catalogue, &result.candidates);
      result.verdict = MatchVerdict::kExact;
      return result;
    }
  }
  if (!protocolVersion) {
    result.verdict = MatchVerdict::kNoVersion;
    return result;
  }

  std::vector<ReleaseCandidate> byNumber;
  for (const Release& release : catalogue) {
    if (!HoldsProtocol(release, *protocolVersion)) continue;
    const DateFit fit = buildTimestamp ? FitDate(release, *buildTimestamp) : DateFit::kNoWindow;
    byNumber.push_back({&release, MatchKind::kProtocol});
    if (fit == DateFit::kInside) {
      result.candidates.push_back({&release, MatchKind::kProtocolAndDate});
    } else if (fit == DateFit::kNoWindow) {
      result.candidates.push_back({&release, MatchKind::kProtocol});
    }
  }
  if (byNumber.empty()) {
    result.verdict = MatchVerdict::kUnknownNumber;
    return result;
  }
  if (result.candidates.empty()) {
    // The date rules out every entry: say so, and still show what the number alone gives.
    result.candidates = std::move(byNumber);
    result.verdict = MatchVerdict::kDateFitsNone;
  } else {
    result.verdict = result.candidates.size() == 1 ? MatchVerdict::kOne : MatchVerdict::kAmbiguous;
  }
  Rank(catalogue, &result.candidates);
  return result;
}

std::string DescribeMatch(const ReleaseMatch& match) {
  const std::string protocol =
      match.protocolVersion ? "protocol " + std::to_string(*match.protocolVersion) : "the protocol";
  const std::string count = std::to_string(match.candidates.size());
  switch (match.verdict) {
    case MatchVerdict::kNoVersion:
      return "the files give no protocol version to look up";
    case MatchVerdict::kUnknownNumber:
      return protocol + " is not in the catalogue";
    case MatchVerdict::kExact:
      return match.candidates.size() == 1
                 ? "the engine's SHA-256 is listed for this release"
                 : "the engine's SHA-256 is listed for " + count + " releases";
    case MatchVerdict::kOne:
      return !match.candidates.empty() && match.candidates[0].match == MatchKind::kProtocolAndDate
                 ? protocol + " and the build date fit this release"
                 : protocol + " fits this release";
    case MatchVerdict::kAmbiguous:
      return protocol + " fits " + count + " releases that the files could not tell apart";
    case MatchVerdict::kDateFitsNone:
      return match.candidates.size() == 1
                 ? protocol + " belongs to one release, but the build date does not fit it"
                 : protocol + " belongs to " + count +
                       " releases, but the build date fits none of them";
  }
  return std::string();
}

}  // namespace l2bi
