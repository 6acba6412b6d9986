// Apart from InfoTxtBytes, which the exe itself links: only the scanner and the page word why
// there is no report.
#include "client/info_txt.h"

namespace l2bi {

std::string NoInfoTxtReason(const ClientFacts& facts) {
  return facts.engine.exportForwardedTo
             ? "what l2buildinfo.exe writes for this engine cannot be known from these files"
             : "l2buildinfo.exe writes none for this engine";
}

}  // namespace l2bi
