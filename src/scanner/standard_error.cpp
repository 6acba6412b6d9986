#include "scanner/standard_error.h"

#include <cstdio>

#include "platform/scan_system.h"
#include "report/plain_text.h"

namespace l2bi {

void Error(const std::string& message) {
  const std::string line =
      std::string(kScannerName) + ": " + ShownText(message, TextSource::kSystem) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void OutputError(const std::string& reason) {
  Error("standard output: cannot be written: " + reason);
}

bool WriteOutput(const std::string& text) {
  std::string reason;
  if (WriteStandardOutput(text, &reason)) return true;
  OutputError(reason);
  return false;
}

}  // namespace l2bi
