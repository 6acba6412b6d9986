// Any input as a user's catalogue file and as a client folder's path. A rejected catalogue comes
// back as one "NAME:LINE: what" line with the caller's entries as they were; an accepted one adds
// only entries the matching can rely on. A folder claim is one the path really spells, and
// comparing it with the files' facts says exactly what the header promises.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_check.h"
#include "report/calendar.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/folder_claim.h"
#include "protocol/protocol_version.h"

namespace {

constexpr char kFileName[] = "fuzz.toml";

void Check(bool holds) {
  if (!holds) std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsOneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

bool Same(const l2bi::Release& a, const l2bi::Release& b) {
  return a.line == b.line && a.name == b.name && a.protocols == b.protocols &&
         a.regions == b.regions && a.builtFrom == b.builtFrom && a.builtTo == b.builtTo &&
         a.fromBasis == b.fromBasis && a.toBasis == b.toBasis && a.sha256 == b.sha256 &&
         a.confidence == b.confidence && a.sources == b.sources && a.disputes == b.disputes &&
         a.origin == b.origin;
}

// What the caller already held: it must come out unchanged whatever the file says.
l2bi::Release Earlier() {
  l2bi::Release release;
  release.line = "Mine";
  release.name = "held before the parse";
  release.protocols = {746};
  release.sources = {"an earlier file"};
  release.origin = "earlier.toml";
  return release;
}

// "fuzz.toml:LINE: what", LINE a decimal number from 1 without leading zeros.
void CheckErrorLine(const std::string& error) {
  const std::string prefix = std::string(kFileName) + ":";
  Check(error.compare(0, prefix.size(), prefix) == 0);
  std::size_t i = prefix.size();
  const std::size_t digits = i;
  while (i < error.size() && IsDigit(error[i])) ++i;
  Check(i > digits && error[digits] != '0');
  Check(error.compare(i, 2, ": ") == 0 && error.size() > i + 2);
  Check(IsOneLine(error));
}

void CheckEntry(const l2bi::Release& r) {
  Check(!r.line.empty() && !r.name.empty());
  Check(!r.protocols.empty() && !r.sources.empty());
  for (std::size_t i = 0; i < r.protocols.size(); ++i) {
    Check(r.protocols[i] <= l2bi::kMaxProtocolVersion);
    for (std::size_t j = 0; j < i; ++j) Check(r.protocols[j] != r.protocols[i]);
  }
  for (const std::string& source : r.sources) Check(!source.empty() && IsOneLine(source));
  // Either end may be open; a computed end says what it rests on, in one line.
  if (r.builtFrom) Check(*r.builtFrom % 86400 == 0);
  if (r.builtTo) Check(*r.builtTo % 86400 == l2bi::kLastSecondOfDay);
  if (r.builtFrom && r.builtTo) Check(*r.builtFrom < *r.builtTo);
  if (r.fromBasis) Check(r.builtFrom && !r.fromBasis->empty() && IsOneLine(*r.fromBasis));
  if (r.toBasis) Check(r.builtTo && !r.toBasis->empty() && IsOneLine(*r.toBasis));
  for (const std::string& digest : r.sha256) {
    Check(digest.size() == 64);
    for (const char c : digest) Check(IsDigit(c) || (c >= 'a' && c <= 'f'));
  }
  Check(r.origin == kFileName);
}

void FuzzCatalogue(const std::string& text) {
  const l2bi::Release earlier = Earlier();
  std::vector<l2bi::Release> releases = {earlier};
  const std::string untouched = "left as it was";
  std::string error = untouched;
  // The check lists every fault, each a line of the same form; the parse refuses a file
  // exactly when the check finds a fault of the format, and its one fault is among them.
  const std::vector<std::string> faults = l2bi::CheckCatalogue(text, kFileName);
  for (const std::string& fault : faults) CheckErrorLine(fault);
  if (!l2bi::ParseCatalogue(text, kFileName, &releases, &error)) {
    CheckErrorLine(error);
    Check(releases.size() == 1 && Same(releases[0], earlier));
    Check(std::find(faults.begin(), faults.end(), error) != faults.end());
    return;
  }
  Check(error == untouched);
  Check(!releases.empty() && Same(releases[0], earlier));
  for (std::size_t i = 1; i < releases.size(); ++i) CheckEntry(releases[i]);
}

std::uint32_t Load32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void FuzzFolderClaim(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const std::optional<l2bi::FolderClaim> claim = l2bi::ReadFolderClaim(path);
  if (!claim) return;

  // The claim is spelt in the path: "<region>-P<digits>-D<yyyymmdd>".
  Check(!claim->region.empty() && claim->protocol <= l2bi::kMaxProtocolVersion);
  const std::optional<std::uint32_t> day = l2bi::ParseIsoDay(claim->date);
  Check(day.has_value());
  const std::string compact =
      claim->date.substr(0, 4) + claim->date.substr(5, 2) + claim->date.substr(8, 2);
  Check(path.find(claim->region + "-P") != std::string::npos);
  Check(path.find("-D" + compact) != std::string::npos);

  // A child folder that is no archive name leaves the nearest claim where it was.
  const std::optional<l2bi::FolderClaim> below = l2bi::ReadFolderClaim(path + "/x");
  Check(below && below->region == claim->region && below->protocol == claim->protocol &&
        below->date == claim->date);

  // Agreement is silent; another number is always a problem, and so is a link date past the
  // folder's day by more than the slack.
  Check(!l2bi::CompareFolderClaim(*claim, std::nullopt, std::nullopt));
  Check(!l2bi::CompareFolderClaim(*claim, claim->protocol, *day));
  const std::uint32_t other = claim->protocol == 0 ? 1 : claim->protocol - 1;
  const std::optional<std::string> wrong = l2bi::CompareFolderClaim(*claim, other, std::nullopt);
  Check(wrong && wrong->rfind("the folder name says protocol ", 0) == 0 && IsOneLine(*wrong));

  // The input's first bytes as the files' facts: a problem exactly when either disagrees.
  const std::optional<std::uint32_t> protocol =
      size >= 4 ? std::optional<std::uint32_t>(Load32(data)) : std::nullopt;
  const std::optional<std::uint32_t> stamp =
      size >= 8 ? std::optional<std::uint32_t>(Load32(data + 4)) : std::nullopt;
  const std::uint64_t latest =
      std::uint64_t{*day} + l2bi::kLastSecondOfDay + l2bi::kFolderDateSlackSeconds;
  const bool protocolDiffers = protocol && *protocol != claim->protocol;
  const bool tooLate = stamp && *stamp > latest;
  const std::optional<std::string> problem = l2bi::CompareFolderClaim(*claim, protocol, stamp);
  Check(problem.has_value() == (protocolDiffers || tooLate));
  if (problem) {
    Check(IsOneLine(*problem));
    Check((problem->find("protocol") != std::string::npos) == protocolDiffers);
    Check((problem->find("days later") != std::string::npos) == tooLate);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FuzzCatalogue(text);
  FuzzFolderClaim(text, data, size);
  return 0;
}
