#include "client/info_txt.h"

#include "report/build_date.h"
#include "report/build_info_report.h"

namespace l2bi {

std::optional<std::string> InfoTxtBytes(const ClientFacts& facts) {
  // The exe writes no report when it stops before reading the text.
  if (!facts.protocolText || !facts.buildTimestamp) return std::nullopt;
  const std::uint32_t timestamp = *facts.buildTimestamp;
  std::string bytes =
      BuildLinesText(facts.protocolVersion.value_or(0), timestamp, FormatBuildDate(timestamp));
  if (facts.coreInspected) bytes += SourcePathLineText(facts.buildPath);
  return bytes;
}

}  // namespace l2bi
