// The date of any stamp against the C library's calendar, and the report's bytes for any
// version, stamp and path, read back line by line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/info_txt.h"
#include "report/build_date.h"
#include "report/build_info_report.h"
#include "support/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Takes `line` off the front of `rest` when the text there is `key` followed by a value
// up to CR LF; returns the value.
std::string TakeLine(std::string& rest, const std::string& key) {
  Check(rest.compare(0, key.size(), key) == 0);
  const std::size_t end = rest.find("\r\n");
  Check(end != std::string::npos);
  std::string value = rest.substr(key.size(), end - key.size());
  rest.erase(0, end + 2);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint32_t version = input.ConsumeIntegral<std::uint32_t>();
  const std::uint32_t stamp = input.ConsumeIntegral<std::uint32_t>();
  std::string path = input.ConsumeRemainingBytesAsString();
  path = path.substr(0, path.find('\0'));

  const std::string date = l2bi::FormatBuildDate(stamp);
  const std::time_t t = stamp;
  std::tm tm{};
  Check(gmtime_r(&t, &tm) != nullptr);
  char expected[32];
  Check(std::strftime(expected, sizeof expected, "%Y-%m-%d %I:%M:%S", &tm) == 19);
  Check(date == expected);

  // The facts as the exe's run would have them, written through the exe's report.
  l2bi::ClientFacts facts;
  facts.engine.protocolText = std::string();
  facts.engine.protocolVersion = version;
  facts.engine.buildTimestamp = stamp;
  facts.core.emplace();
  facts.core->inspected = true;
  facts.core->buildPath = path;
  const std::optional<std::string> info = l2bi::InfoTxtBytes(facts);
  Check(info.has_value());
  l2bi::FakePlatform platform;
  l2bi::BuildInfoReport report(platform);
  report.Open();
  report.Write(*info);
  report.Close();

  // Every LF arrives behind a CR; undoing that gives back exactly the bytes written.
  std::string file = platform.fileBytes;
  for (std::size_t at = file.find('\n'); at != std::string::npos; at = file.find('\n', at + 1)) {
    Check(at > 0 && file[at - 1] == '\r');
  }
  std::string rest = file;
  Check(TakeLine(rest, "D2AZ=") == std::to_string(version));
  Check(TakeLine(rest, "BUILD_TS=") == std::to_string(stamp));
  Check(TakeLine(rest, "BUILD_DATE=") == "\"" + date + "\"");
  // The path's own line feeds add lines; joined back with LF, they give the path.
  Check(rest.compare(0, 9, "STR_REF=\"") == 0);
  Check(rest.size() >= 12 && rest.compare(rest.size() - 3, 3, "\"\r\n") == 0);
  std::string value = rest.substr(9, rest.size() - 12);
  std::string untranslated;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    untranslated.push_back(value[i]);
  }
  Check(untranslated == path);
  return 0;
}
