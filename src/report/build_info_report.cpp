#include "report/build_info_report.h"

namespace l2bi {

void BuildInfoReport::Open() { file_ = platform_.CreateOutputFile(kReportFileName); }

void BuildInfoReport::WriteBuildLines(std::uint32_t version, std::uint32_t timestamp,
                                      const std::string& date) {
  WriteText("D2AZ=" + std::to_string(version) + "\n" +
            "BUILD_TS=" + std::to_string(timestamp) + "\n" +
            "BUILD_DATE=\"" + date + "\"\n");
}

void BuildInfoReport::WriteSourcePath(const MemoryView& memory,
                                      std::optional<std::uint32_t> path) {
  const std::string text = path ? ReadCString(memory, *path).value_or(std::string()) : std::string();
  WriteText("STR_REF=\"" + text + "\"\n");
}

void BuildInfoReport::Close() {
  if (!file_) return;
  file_->Close();
  file_.reset();
}

void BuildInfoReport::WriteText(const std::string& text) {
  if (!file_) return;
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (const char c : text) {
    // What a text-mode stream does on Windows, and only that: a CR already present stays.
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  file_->Write(bytes);
}

}  // namespace l2bi
