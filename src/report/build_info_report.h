// The writer of info.txt: the protocol version, the engine's link time stamp and its date,
// and the build path, one key=value line each, every line ending in CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace l2bi {

constexpr wchar_t kReportFileName[] = L"info.txt";

// The bytes of the D2AZ, BUILD_TS and BUILD_DATE lines, each ending in CR LF.
std::string BuildLinesText(std::uint32_t version, std::uint32_t timestamp, const std::string& date);

// The bytes of the STR_REF line: the path byte for byte, or an empty value when there is
// none. Every LF, in the path too, becomes CR LF.
std::string SourcePathLineText(const std::optional<std::string>& path);

class BuildInfoReport {
 public:
  explicit BuildInfoReport(Platform& platform) : platform_(platform) {}

  // Creates info.txt in the current directory, or empties an existing one. When it cannot
  // be opened the report is failed: the writes and Close do nothing, and an existing file
  // stays as it was. Nothing is ever reported.
  void Open();

  // Appends the report's bytes exactly as given.
  void Write(const std::string& bytes);

  // Closes the file, complete on disk. A failure is silent.
  void Close();

 private:
  Platform& platform_;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace l2bi
