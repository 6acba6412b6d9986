#include "scanner/human_report.h"

#include <cstdint>

#include "report/build_date.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

constexpr std::size_t kLabelWidth = 15;  // "protocol text" and two spaces
constexpr char kDot[] = " \xC2\xB7 ";    // " · ", between the parts of one value

std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }

void Line(std::string& block, const std::string& label, const std::string& value) {
  block += "  ";
  block += label;
  block.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, ' ');
  block += Shown(value);
  block += '\n';
}

// A line under the one before it, in the value's column.
void More(std::string& block, const std::string& value) { Line(block, "", value); }

void ReleaseLines(std::string& block, const ClientAnswer& answer, bool withSources) {
  const auto sources = [&](const AnsweredRelease& release) {
    if (!withSources) return;
    for (const std::string& source : release.release->sources) Line(block, "source", source);
  };
  if (answer.settled) {
    Line(block, "release", answer.heading);
    More(block, answer.candidates.front().reason);
    sources(answer.candidates.front());
  } else {
    Line(block, "release", answer.sentence);
    for (const AnsweredRelease& candidate : answer.candidates) {
      Line(block, "candidate", candidate.title);
      More(block, candidate.reason);
      sources(candidate);
    }
  }
  for (const AnsweredRelease& release : answer.ruledOut) {
    Line(block, "ruled out", release.name + ": " + release.reason);
  }
}

}  // namespace

std::string HumanBlock(const std::string& folder, const ClientAnswer& answer, bool withSources) {
  std::string block = Shown(folder) + "\n";
  ReleaseLines(block, answer, withSources);
  for (const std::string& hint : answer.hints) Line(block, "hint", hint);
  for (const ServerVerdict& server : answer.servers) Line(block, "server", server.text);
  for (const FactLine& fact : answer.facts) {
    Line(block, fact.label, fact.cause ? fact.text + "  (" + *fact.cause + ")" : fact.text);
  }
  for (const Problem& problem : answer.problems) Line(block, "problem", problem.text);
  for (const std::string& step : answer.nextSteps) Line(block, "next", step);
  return block;
}

std::string HumanReleaseLine(const Release& release) {
  std::string line = ReleaseName(release) + kDot +
                     (release.protocols.size() == 1 ? "protocol " : "protocols ") +
                     ProtocolNumbers(release);
  const std::string window = WindowText(release);
  if (!window.empty()) line += std::string(kDot) + "built " + window;
  line += kDot;
  line += ConfidenceName(release.confidence);
  if (!release.sha256.empty()) {
    line += std::string(kDot) + std::to_string(release.sha256.size()) +
            (release.sha256.size() == 1 ? " engine SHA-256" : " engine SHA-256s");
  }
  line = Shown(line) + "\n";
  if (release.fromBasis) line += "    from: " + Shown(*release.fromBasis) + "\n";
  if (release.toBasis) line += "    to:   " + Shown(*release.toBasis) + "\n";
  return line;
}

std::string HumanProtocolBlock(const ProtocolQuery& query) {
  std::string block = Shown(query.sentence) + "\n";
  for (const Release* release : query.releases) {
    Line(block, "release", ReleaseTitle(*release));
    Line(block, release->protocols.size() == 1 ? "protocol" : "protocols",
         ProtocolNumbers(*release));
    const std::string window = WindowText(*release);
    Line(block, "window", window.empty() ? "none: no dated sign" : window);
    if (release->fromBasis) More(block, "from: " + *release->fromBasis);
    if (release->toBasis) More(block, "to: " + *release->toBasis);
    for (const std::string& source : release->sources) Line(block, "source", source);
  }
  for (const std::string& step : query.nextSteps) Line(block, "next", step);
  return block;
}

std::string HumanCatalogueHeading(const std::string& origin, std::size_t releases,
                                  const std::string& date) {
  const std::string count =
      std::to_string(releases) + (releases == 1 ? " release" : " releases");
  return origin == "built-in" ? "built-in catalogue: " + count + " (" + date + ")\n"
                              : Shown(origin) + ": " + count + "\n";
}

}  // namespace l2bi
