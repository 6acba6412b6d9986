#include "scanner/report_file.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "scanner/scan_platform.h"

namespace l2bi {
namespace {

constexpr int kNameAttempts = 16;

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
  // Beside the target, so that the rename stays within one file system; a name of our own
  // that nobody else uses, created only if it does not exist yet.
  const auto salt = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary =
        path + ".l2bi-" + std::to_string((salt + static_cast<unsigned>(attempt)) % 1000000007) +
        ".tmp";
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(temporary), ec))) {
      continue;
    }
    std::string reason;
    if (!WriteNewFile(temporary, bytes, &reason)) {
      *error = reason;
      return false;
    }
    if (!RenameOver(temporary, path, &reason)) {
      std::filesystem::remove(std::filesystem::u8path(temporary), ec);
      *error = "cannot be replaced: " + reason;
      return false;
    }
    return true;
  }
  *error = "cannot be replaced: no free name for a temporary file beside it";
  return false;
}

}  // namespace l2bi
