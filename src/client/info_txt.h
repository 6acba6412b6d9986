// The answer to "what does l2buildinfo.exe write to info.txt for this client?", for the exe
// itself and for everything that reports on its behalf.
#pragma once

#include <optional>
#include <string>

#include "client/client_facts.h"

namespace l2bi {

// The report's exact bytes: the D2AZ, BUILD_TS and BUILD_DATE lines, and the STR_REF line
// when the core library was inspected. None when the exe writes no report (its engine could
// not be loaded or lacks the export) or when what it would write cannot be known from these
// files (the export is forwarded to another library).
std::optional<std::string> InfoTxtBytes(const ClientFacts& facts);

// Why there is no info.txt for a client whose InfoTxtBytes is none, for the scanner's "no
// info.txt: " after the engine's path and the page's note alike: "l2buildinfo.exe writes none
// for this engine", or, when the engine's export is forwarded to another library (the exe
// would go on into code these files do not hold), "what l2buildinfo.exe writes for this
// engine cannot be known from these files".
std::string NoInfoTxtReason(const ClientFacts& facts);

}  // namespace l2bi
