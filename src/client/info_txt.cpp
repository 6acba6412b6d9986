#include "client/info_txt.h"

#include "report/build_date.h"
#include "report/build_info_report.h"

namespace l2bi {

std::optional<std::string> InfoTxtBytes(const ClientFacts& facts) {
  // The exe writes no report when it stops before reading the text.
  const EngineFacts& engine = facts.engine;
  if (!engine.protocolText || !engine.buildTimestamp) return std::nullopt;
  const std::uint32_t timestamp = *engine.buildTimestamp;
  std::string bytes =
      BuildLinesText(engine.protocolVersion.value_or(0), timestamp, FormatBuildDate(timestamp));
  if (facts.core && facts.core->inspected) bytes += SourcePathLineText(facts.core->buildPath);
  return bytes;
}

}  // namespace l2bi
