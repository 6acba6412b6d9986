#include "client/draft_entry.h"

#include <algorithm>

#include "report/build_date.h"
#include "report/calendar.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// A region as the catalogue writes it: folder names say "L2EU" for EU.
std::string Region(const std::string& claimed) {
  const bool prefixed = claimed.size() > 2 && (claimed[0] == 'L' || claimed[0] == 'l') &&
                        claimed[1] == '2' &&
                        std::all_of(claimed.begin() + 2, claimed.end(), [](char c) {
                          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                        });
  return prefixed ? claimed.substr(2) : claimed;
}

// The day `days` whole days before or after `timestamp`'s day, kept inside the days a 32-bit
// time stamp can hold.
std::string DayAround(std::uint32_t timestamp, std::int64_t days) {
  const std::int64_t day = std::int64_t{timestamp} / kSecondsPerDay + days;
  const std::int64_t last = (std::int64_t{0xFFFFFFFF} - kLastSecondOfDay) / kSecondsPerDay;
  return FormatIsoDay(static_cast<std::uint32_t>(std::clamp<std::int64_t>(day, 0, last) * kSecondsPerDay));
}

}  // namespace

std::string DraftEntry(const ClientFacts& facts, const ClientAnswer& answer,
                       const std::string& folder) {
  if (answer.settled && answer.verdict == MatchVerdict::kExact) {
    return "# " + ShownText(folder, TextSource::kSystem) +
           ": its engine's SHA-256 is already listed for " + answer.heading + "\n";
  }
  std::string text = "# " + ShownText(folder, TextSource::kSystem) + ": " + answer.sentence + "\n";
  for (const FactLine& fact : answer.facts) {
    if (fact.state != FactState::kRead) continue;
    text += std::string("#   ") + fact.label + ": " + fact.text + "\n";
  }
  const EngineFacts& engine = facts.engine;
  text += "[[release]]\n";
  text += "line = \"\"   # fill in: Main, Classic, Essence or a name of your own\n";
  text += "name = \"\"   # fill in: the release's name as players know it\n";
  if (engine.protocolVersion) {
    text += "protocols = [" + std::to_string(*engine.protocolVersion) + "]\n";
  } else {
    text += "protocols = []   # fill in: no protocol version could be read from these files\n";
  }
  if (answer.folderClaim) {
    text += "regions = [\"" + Region(answer.folderClaim->region) + "\"]   # from the folder name " +
            FolderClaimName(*answer.folderClaim) + "\n";
  }
  if (engine.buildTimestamp) {
    const std::int64_t days = kDraftWindowDays;
    text += "built = [\"" + DayAround(*engine.buildTimestamp, -days) + "\", \"" +
            DayAround(*engine.buildTimestamp, days) + "\"]   # the engine was linked on " +
            FormatIsoDay(*engine.buildTimestamp) + "; widen this as your sources allow\n";
  }
  if (engine.library.sha256) {
    text += "sha256 = [\"" + *engine.library.sha256 + "\"]   # this Engine.dll exactly\n";
  }
  text += "confidence = \"low\"\n";
  text += "sources = []   # fill in: where these facts come from (owner/repo path @commit, an "
          "http(s):// address, or a publication and its date)\n";
  return text;
}

}  // namespace l2bi
