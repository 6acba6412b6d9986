#include "client/date_fits.h"

#include <algorithm>

#include "catalogue/release_match.h"
#include "client/client_answer.h"
#include "report/build_date.h"

namespace l2bi {
namespace {

// Beyond this many, the hint ends in a count; the answer's dateFits holds every one.
constexpr std::size_t kHintedReleases = 6;

}  // namespace

std::vector<const Release*> DateFits(const std::vector<Release>& catalogue, std::uint32_t protocol,
                                     std::uint32_t timestamp) {
  std::vector<const Release*> fits;
  for (const Release& release : catalogue) {
    const bool same = std::find(release.protocols.begin(), release.protocols.end(), protocol) !=
                      release.protocols.end();
    // Only a window closed at both ends, and a date inside the window itself: a window open
    // at one end holds every later (or earlier) date, and one within the margin is too weak
    // a sign, to name another release for.
    const bool closed = release.builtFrom && release.builtTo;
    if (!same && closed && FitDate(release, timestamp) == DateFit::kInside) fits.push_back(&release);
  }
  return fits;
}

std::string DateFitsHint(const std::vector<const Release*>& fits, std::uint32_t timestamp) {
  std::string text = "built " + FormatIsoDay(timestamp) + ", inside the window" +
                     (fits.size() == 1 ? " of " : "s of ");
  const std::size_t named = std::min(fits.size(), kHintedReleases);
  for (std::size_t i = 0; i < named; ++i) {
    const bool last = i + 1 == named && named == fits.size();
    text += (i == 0 ? "" : last ? " and " : ", ") + ReleaseWithProtocols(*fits[i]);
  }
  if (named < fits.size()) {
    text += " and " + std::to_string(fits.size() - named) + " more releases";
  }
  return text + ": the protocol text may have been edited";
}

}  // namespace l2bi
