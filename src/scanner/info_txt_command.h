// --info-txt: l2buildinfo.exe's report for the one client under the PATHs, byte for byte, to
// a file or standard output.
#pragma once

#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "scanner/exit_code.h"
#include "scanner/scanner_arguments.h"

namespace l2bi {

// Every PATH is searched first, since the report is for exactly one client: a PATH missing or
// without a client, or more than one client, is kUsage and writes nothing, as is a target
// that is one of the files the scan reads. Otherwise the report is written (or its absence
// said), the client's problems on standard error. `arguments` are those of ScanMode::kInfoTxt.
ExitCode RunInfoTxt(const ScanArguments& arguments, const std::vector<Release>& catalogue,
                    const AnswerSetting& setting);

}  // namespace l2bi
