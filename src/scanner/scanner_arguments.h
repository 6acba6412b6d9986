// The scanner's command line, read and checked before anything runs: the options as given,
// then the one thing the run does (its mode) with every value it needs already checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/exit_code.h"

namespace l2bi {

// The most clients scanned at once that -j takes.
constexpr unsigned kMaxJobs = 1024;

enum class ScanMode {
  kCheckCatalogues,  // --check-catalogue FILE...
  kListReleases,     // --list-releases
  kProtocols,        // --protocol N[,N...]
  kInfoTxt,          // --info-txt FILE: one client's report
  kListing,          // a result for every client under the PATHs
};

struct ScanArguments {
  ScanMode mode = ScanMode::kListing;
  std::vector<std::string> paths;  // kInfoTxt, kListing: never empty ("." when none given)
  bool json = false;
  std::string infoTxt;             // kInfoTxt: the FILE, or "-" for standard output
  unsigned jobs = 1;               // 1 to kMaxJobs
  bool hash = false;               // set by --hash, and by --draft-entry
  bool sources = false;
  bool draftEntry = false;
  bool archives = false;
  std::vector<std::string> catalogues;
  std::vector<std::string> checkCatalogues;  // kCheckCatalogues: never empty
  std::vector<std::string> servers;
  std::vector<std::uint32_t> protocols;      // kProtocols: never empty, each once, as asked
};

// The arguments to run, or none when reading them ended the run: after printing help or the
// version (exit code kRead, or kProblem when standard output cannot take them) or after
// saying a usage error on standard error (kUsage). `userCatalogue` is named in the help.
struct ReadArguments {
  std::optional<ScanArguments> arguments;
  ExitCode exitCode = ExitCode::kRead;
};
ReadArguments ReadScanArguments(const std::vector<std::string>& arguments,
                                const std::optional<std::string>& userCatalogue);

}  // namespace l2bi
