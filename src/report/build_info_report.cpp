#include "report/build_info_report.h"

namespace l2bi {
namespace {

// `text` with every LF turned into CR LF, the file's line end: what a text-mode stream
// does on Windows, and only that, so a CR already present stays.
std::string WindowsText(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

}  // namespace

std::string BuildLinesText(std::uint32_t version, std::uint32_t timestamp, const std::string& date) {
  return WindowsText("D2AZ=" + std::to_string(version) + "\n" +
                     "BUILD_TS=" + std::to_string(timestamp) + "\n" +
                     "BUILD_DATE=\"" + date + "\"\n");
}

std::string SourcePathLineText(const std::optional<std::string>& path) {
  return WindowsText("STR_REF=\"" + path.value_or(std::string()) + "\"\n");
}

void BuildInfoReport::Open() { file_ = platform_.CreateOutputFile(kReportFileName); }

void BuildInfoReport::Close() {
  if (!file_) return;
  file_->Close();
  file_.reset();
}

void BuildInfoReport::Write(const std::string& bytes) {
  if (file_) file_->Write(bytes);
}

}  // namespace l2bi
