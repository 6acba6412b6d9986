// The commands about the catalogue itself, which read no client: --list-releases,
// --check-catalogue and --protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "scanner/exit_code.h"

namespace l2bi {

// --list-releases: the catalogue in force, one entry a line (with `json`, one JSON object a
// line); kRead, or kProblem when standard output cannot take it.
ExitCode ListReleases(const std::vector<Release>& catalogue, bool json);

// --check-catalogue: every fault of each file on standard output, one line each; kRead when
// every file is clean, kProblem when one is not or cannot be read.
ExitCode CheckCatalogues(const std::vector<std::string>& files);

// --protocol: the releases of each number asked about; kRead when the catalogue holds each,
// kProblem when it holds one for none or standard output cannot take the answer.
ExitCode AnswerProtocols(const std::vector<std::uint32_t>& numbers,
                         const std::vector<Release>& catalogue, const AnswerSetting& setting,
                         bool json);

}  // namespace l2bi
