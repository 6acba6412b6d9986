#include "catalogue/folder_claim.h"

#include <cstddef>
#include <string_view>

#include "protocol/protocol_version.h"
#include "report/calendar.h"

namespace l2bi {
namespace {

constexpr std::size_t kMaxProtocolDigits = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One folder name against <region>-P<protocol>-D<yyyymmdd>[-...]; every index stays below
// name.size() because each step checks it before reading.
std::optional<FolderClaim> ParseName(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && IsLetterOrDigit(name[i])) ++i;
  const std::size_t regionEnd = i;
  if (regionEnd == 0 || name.substr(i, 2) != "-P") return std::nullopt;
  i += 2;

  std::uint64_t protocol = 0;
  const std::size_t protocolStart = i;
  while (i < name.size() && IsDigit(name[i]) && i - protocolStart < kMaxProtocolDigits) {
    protocol = protocol * 10 + static_cast<std::uint64_t>(name[i] - '0');
    ++i;
  }
  if (i == protocolStart || protocol > kMaxProtocolVersion || name.substr(i, 2) != "-D") {
    return std::nullopt;
  }
  i += 2;

  const std::string_view digits = name.substr(i, 8);
  if (digits.size() != 8) return std::nullopt;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
  }
  i += 8;
  if (i != name.size() && name[i] != '-') return std::nullopt;

  std::string date;
  date.reserve(10);
  date.append(digits.substr(0, 4)).append("-").append(digits.substr(4, 2)).append("-").append(
      digits.substr(6, 2));
  if (!ParseIsoDay(date)) return std::nullopt;
  return FolderClaim{std::string(name.substr(0, regionEnd)), static_cast<std::uint32_t>(protocol),
                     date};
}

}  // namespace

std::optional<FolderClaim> ReadFolderClaim(const std::string& folderPath) {
  // From the end backwards: the client folder's own name first, then its parents'.
  std::size_t end = folderPath.size();
  while (end > 0) {
    std::size_t start = end;
    while (start > 0 && folderPath[start - 1] != '/' && folderPath[start - 1] != '\\') --start;
    if (start < end) {
      if (std::optional<FolderClaim> claim =
              ParseName(std::string_view(folderPath).substr(start, end - start))) {
        return claim;
      }
    }
    end = start > 0 ? start - 1 : 0;
  }
  return std::nullopt;
}

std::optional<std::string> CompareFolderClaim(const FolderClaim& claim,
                                              std::optional<std::uint32_t> protocolVersion,
                                              std::optional<std::uint32_t> buildTimestamp) {
  std::string problem;
  if (protocolVersion && *protocolVersion != claim.protocol) {
    problem = "the folder name says protocol " + std::to_string(claim.protocol) +
              ", the files say " + std::to_string(*protocolVersion);
  }
  const std::optional<std::uint32_t> dayStart = ParseIsoDay(claim.date);
  if (buildTimestamp && dayStart) {
    const std::uint64_t dayEnd = std::uint64_t{*dayStart} + kLastSecondOfDay;
    if (*buildTimestamp > dayEnd + kFolderDateSlackSeconds) {
      // Whole days after the folder's day, counting the day the engine was linked on.
      const std::uint64_t days = (*buildTimestamp - *dayStart) / kSecondsPerDay;
      if (!problem.empty()) problem += "; ";
      problem += "the folder name says " + claim.date + ", but the engine was linked " +
                 std::to_string(days) + " days later";
    }
  }
  if (problem.empty()) return std::nullopt;
  return problem;
}

std::string FolderClaimName(const FolderClaim& claim) {
  std::string day;
  for (const char c : claim.date) {
    if (c != '-') day += c;
  }
  return claim.region + "-P" + std::to_string(claim.protocol) + "-D" + day;
}

}  // namespace l2bi
