// The scanner's usual run: a result for every client under the PATHs, as text for people,
// JSON Lines, or catalogue entries to fill in.
#pragma once

#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "scanner/exit_code.h"
#include "scanner/scanner_arguments.h"

namespace l2bi {

// Every client under the PATHs of `arguments` (those of ScanMode::kListing), a result each,
// written in the search's order as soon as every one before it is, with up to
// `arguments.jobs` scanned at once. kRead when every client was read with a protocol
// version; kProblem when one has a problem, a folder or archive could not be read whole, or
// standard output cannot take a result (which ends the run: nobody would see the rest);
// kUsage when a PATH is missing or holds no client.
ExitCode RunListing(const ScanArguments& arguments, const std::vector<Release>& catalogue,
                    const AnswerSetting& setting);

}  // namespace l2bi
