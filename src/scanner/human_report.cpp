#include "scanner/human_report.h"

#include <cstdint>
#include <optional>

#include "catalogue/folder_claim.h"
#include "catalogue/release_match.h"
#include "report/build_date.h"
#include "scanner/terminal_text.h"

namespace l2bi {
namespace {

constexpr std::size_t kLabelWidth = 15;  // "engine sha256" and two spaces
constexpr char kDot[] = " \xC2\xB7 ";    // " · ", between the parts of one value
constexpr char kTimes[] = "\xC3\x97";    // "×", before a count

void Line(std::string& block, const std::string& label, const std::string& value) {
  block += "  ";
  block += label;
  block.append(kLabelWidth - label.size(), ' ');
  block += value;
  block += '\n';
}

// Catalogue texts are the user's own UTF-8, shown as such, with their controls escaped.
std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

std::string Regions(const Release& release) {
  std::vector<std::string> regions;
  for (const std::string& region : release.regions) regions.push_back(Shown(region));
  return Joined(regions, ", ");
}

// "Main · Gracia Epilogue (NA, RU) · high", and how it was found when that was by hash.
std::string Candidate(const ReleaseCandidate& candidate) {
  const Release& release = *candidate.release;
  std::string text = Shown(release.line) + kDot + Shown(release.name);
  if (!release.regions.empty()) text += " (" + Regions(release) + ")";
  text += kDot;
  text += ConfidenceName(release.confidence);
  if (candidate.match == MatchKind::kSha256) text += "  (SHA-256 match)";
  return text;
}

void ReleaseLines(std::string& block, const ReleaseMatch& match) {
  if (match.verdict == MatchVerdict::kOne ||
      (match.verdict == MatchVerdict::kExact && match.candidates.size() == 1)) {
    Line(block, "release", Candidate(match.candidates.front()));
    return;
  }
  Line(block, "release", DescribeMatch(match));
  for (const ReleaseCandidate& candidate : match.candidates) {
    Line(block, "candidate", Candidate(candidate));
  }
}

// The claim as its folder name wrote it: "L2EU-P447-D20240327".
std::string ClaimName(const FolderClaim& claim) {
  std::string day;
  for (const char c : claim.date) {
    if (c != '-') day += c;
  }
  return Shown(claim.region) + "-P" + std::to_string(claim.protocol) + "-D" + day;
}

void FolderClaimLine(std::string& block, const FolderClaim& claim, const ClientFacts& facts) {
  // A disagreement is one of the problems already.
  if (CompareFolderClaim(claim, facts.protocolVersion, facts.buildTimestamp)) return;
  const char* verdict = facts.protocolVersion ? ": agrees with the files"
                                              : ": the files give no protocol version to compare";
  Line(block, "folder name", ClaimName(claim) + verdict);
}

void FileCipherLine(std::string& block, const std::map<std::uint32_t, std::uint32_t>& ciphers) {
  if (ciphers.empty()) return;
  std::vector<std::string> counts;
  for (const auto& [number, count] : ciphers) {
    counts.push_back(std::to_string(number) + " " + kTimes + std::to_string(count));
  }
  Line(block, "file cipher", Joined(counts, ", "));
}

void LibraryLines(std::string& block, const std::string& name,
                  const std::optional<LibraryFacts>& library, bool withHashes) {
  if (!library) return;
  if (library->pdbPath || library->debugTimestamp) {
    // A record may name no path: "" in the file.
    std::string debug = library->pdbPath && !library->pdbPath->empty()
                            ? ShownText(*library->pdbPath, TextSource::kLibrary)
                            : "no path";
    if (library->debugTimestamp) debug += "  (" + FormatIsoDate(*library->debugTimestamp) + ")";
    Line(block, name + " pdb", debug);
  }
  // The version strings were UTF-16 in the file and are UTF-8 now.
  std::vector<std::string> versions;
  const auto add = [&versions](const char* key, const std::optional<std::string>& value) {
    if (value) versions.push_back(std::string(key) + " " + Shown(*value));
  };
  add("FileVersion", library->fileVersion);
  add("ProductVersion", library->productVersion);
  add("ProductName", library->productName);
  if (!versions.empty()) Line(block, name, Joined(versions, kDot));
  if (withHashes && library->sha256) Line(block, name + " sha256", *library->sha256);
}

}  // namespace

std::string HumanBlock(const ClientFiles& files, const ClientFacts& facts,
                       const ClientIdentity& identity, bool withHashes) {
  std::string block = ShownText(files.folder, TextSource::kSystem) + "\n";
  ReleaseLines(block, identity.releases);

  std::string protocol = facts.protocolVersion ? std::to_string(*facts.protocolVersion) : "none";
  if (facts.protocolText && !facts.protocolText->empty() && *facts.protocolText != protocol) {
    protocol += "  \"" + ShownText(*facts.protocolText, TextSource::kLibrary) + "\"";
  }
  Line(block, "protocol", protocol);
  Line(block, "built",
       facts.buildTimestamp ? FormatIsoDate(*facts.buildTimestamp) + "  (time stamp " +
                                  std::to_string(*facts.buildTimestamp) + ")"
                            : std::string("unknown"));
  Line(block, "build path",
       facts.buildPath ? ShownText(*facts.buildPath, TextSource::kLibrary) : "none");

  if (identity.folderClaim) FolderClaimLine(block, *identity.folderClaim, facts);
  FileCipherLine(block, facts.fileCiphers);
  LibraryLines(block, "engine", facts.engineLibrary, withHashes);
  LibraryLines(block, "core", facts.coreLibrary, withHashes);

  for (const std::string& problem : facts.problems) {
    Line(block, "problem", ShownText(problem, TextSource::kSystem));
  }
  return block;
}

std::string HumanReleaseLine(const Release& release) {
  std::string line = Shown(release.line) + kDot + Shown(release.name) + kDot +
                     (release.protocols.size() == 1 ? "protocol " : "protocols ");
  std::vector<std::string> protocols;
  for (const std::uint32_t protocol : release.protocols) {
    protocols.push_back(std::to_string(protocol));
  }
  line += Joined(protocols, ", ");
  if (!release.regions.empty()) line += kDot + Regions(release);
  if (release.builtFrom && release.builtTo) {
    line += std::string(kDot) + "built " + FormatIsoDay(*release.builtFrom) + " to " +
            FormatIsoDay(*release.builtTo);
  }
  line += kDot;
  line += ConfidenceName(release.confidence);
  if (!release.sha256.empty()) {
    line += std::string(kDot) + std::to_string(release.sha256.size()) +
            (release.sha256.size() == 1 ? " engine SHA-256" : " engine SHA-256s");
  }
  if (release.origin != "built-in") line += std::string(kDot) + "from " + Shown(release.origin);
  return line + "\n";
}

}  // namespace l2bi
