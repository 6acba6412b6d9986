// The claim a client archive's folder name makes about its contents:
// "L2EU-P447-D20240327-P-230809-240401-1" says region L2EU, protocol 447, dated 2024-03-27.
// It comes from whoever named the archive, independently of the files, so it is compared with
// them rather than trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/calendar.h"

namespace l2bi {

struct FolderClaim {
  std::string region;     // the letters and digits before "-P": "L2EU"
  std::uint32_t protocol; // at most 2147483647
  std::string date;       // "YYYY-MM-DD", a real calendar day
};

// A link date this long after the folder's date is not yet called a disagreement: archives
// are often named by the day their download began or the patch was announced.
constexpr std::uint32_t kFolderDateSlackSeconds = 7u * kSecondsPerDay;

// Looks at the last name in `folderPath`, then at each parent's name, nearest first (names are
// split at '/' and '\\'), for one of the form <region>-P<protocol>-D<yyyymmdd> followed by the
// end of the name or '-': region one or more ASCII letters or digits, protocol 1 to 10 decimal
// digits at most 2147483647, and a real date from 1970-01-01 to 2106-02-06. The first such name
// gives the claim; none when no name has that form. Only the names in the path as given are
// seen: pass an absolute path to have every parent considered.
std::optional<FolderClaim> ReadFolderClaim(const std::string& folderPath);

// "L2EU-P447-D20240327": the claim as a folder name writes it, the form ReadFolderClaim reads.
std::string FolderClaimName(const FolderClaim& claim);

// The problem, as one sentence, when the files disagree with the claim; none when they agree
// or when nothing can be compared. Two things are compared:
// - the protocol, when the files gave one: "the folder name says protocol 447, the files say
//   388";
// - the date, when the files gave a link time stamp: only an engine linked more than
//   kFolderDateSlackSeconds after the end of the folder's day is a disagreement, because an
//   archive is made after its build, often long after. An engine linked before the folder's
//   date never is.
// Both disagreements together make one sentence, joined by "; ".
std::optional<std::string> CompareFolderClaim(const FolderClaim& claim,
                                              std::optional<std::uint32_t> protocolVersion,
                                              std::optional<std::uint32_t> buildTimestamp);

}  // namespace l2bi
