#include "catalogue/release_match.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

#include "report/plain_text.h"

namespace l2bi {
namespace {

bool HoldsProtocol(const Release& release, std::uint32_t protocol) {
  return std::find(release.protocols.begin(), release.protocols.end(), protocol) !=
         release.protocols.end();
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

DateFit FitDate(const Release& release, std::optional<std::uint32_t> timestamp) {
  if (!timestamp) return DateFit::kNoDate;
  if (!release.builtFrom && !release.builtTo) return DateFit::kNoWindow;
  // In 64 bits: a window near either end of the 32-bit range widens past it.
  const std::uint64_t stamp = *timestamp;
  const bool afterStart = !release.builtFrom || stamp >= *release.builtFrom;
  const bool beforeEnd = !release.builtTo || stamp <= *release.builtTo;
  if (afterStart && beforeEnd) return DateFit::kInside;
  const bool nearStart = !release.builtFrom || stamp + kWindowMarginSeconds >= *release.builtFrom;
  const bool nearEnd = !release.builtTo || stamp <= std::uint64_t{*release.builtTo} + kWindowMarginSeconds;
  return nearStart && nearEnd ? DateFit::kNear : DateFit::kOutside;
}

ReleaseMatch MatchReleases(const std::vector<Release>& catalogue,
                           std::optional<std::uint32_t> protocolVersion,
                           std::optional<std::uint32_t> buildTimestamp,
                           const std::optional<std::string>& engineSha256) {
  ReleaseMatch result;
  result.protocolVersion = protocolVersion;
  result.buildTimestamp = buildTimestamp;

  if (engineSha256) {
    const std::string digest = AsciiLowerCase(*engineSha256);
    for (const Release& release : catalogue) {
      const bool listed =
          std::find(release.sha256.begin(), release.sha256.end(), digest) != release.sha256.end();
      if (listed) {
        result.candidates.push_back({&release, MatchKind::kSha256, FitDate(release, buildTimestamp)});
      }
    }
    if (!result.candidates.empty()) {
      Rank(catalogue, &result.candidates);
      result.verdict = MatchVerdict::kExact;
      for (const Release& release : catalogue) {
        const bool candidate = std::any_of(
            result.candidates.begin(), result.candidates.end(),
            [&release](const ReleaseCandidate& c) { return c.release == &release; });
        if (!candidate && protocolVersion && HoldsProtocol(release, *protocolVersion)) {
          result.ruledOut.push_back({&release, MatchKind::kProtocol, FitDate(release, buildTimestamp)});
        }
      }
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
    const DateFit fit = FitDate(release, buildTimestamp);
    byNumber.push_back({&release, MatchKind::kProtocol, fit});
    if (fit == DateFit::kInside || fit == DateFit::kNear) {
      result.candidates.push_back({&release, MatchKind::kProtocolAndDate, fit});
    } else if (fit == DateFit::kOutside) {
      result.ruledOut.push_back({&release, MatchKind::kProtocol, fit});
    } else {
      result.candidates.push_back({&release, MatchKind::kProtocol, fit});
    }
  }
  if (byNumber.empty()) {
    result.verdict = MatchVerdict::kUnknownNumber;
    return result;
  }
  if (result.candidates.empty()) {
    // The date rules out every entry: say so, and still show what the number alone gives.
    result.candidates = std::move(byNumber);
    result.ruledOut.clear();
    result.verdict = MatchVerdict::kDateFitsNone;
  } else {
    result.verdict = result.candidates.size() == 1 ? MatchVerdict::kOne : MatchVerdict::kAmbiguous;
  }
  Rank(catalogue, &result.candidates);
  return result;
}

}  // namespace l2bi
