#include "scanner/report_file.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/scan_system.h"

namespace l2bi {
namespace {

constexpr int kNameAttempts = 16;

}  // namespace

bool ReplaceFile(const std::string& givenPath, const std::string& bytes, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A link is kept and the file it leads to replaced, as a shell's ">" would write there.
  std::string path = givenPath;
  if (fs::is_symlink(fs::symlink_status(fs::u8path(givenPath), ec))) {
    const fs::path resolved = fs::canonical(fs::u8path(givenPath), ec);
    if (ec) {
      *error = "is a link that leads nowhere";
      return false;
    }
    path = resolved.u8string();
  }
  // Renaming over a device, a pipe or a folder would put a plain file in its place (as
  // root, even /dev/stdout): only plain files are replaced.
  const fs::file_status status = fs::status(fs::u8path(path), ec);
  if (fs::is_directory(status)) {
    *error = "is a folder";
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    *error = "is not a plain file (- writes to standard output)";
    return false;
  }
  // Beside the target, so that the rename stays within one file system; a name of our own
  // that nobody else uses, created only if it does not exist yet.
  const auto salt = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary =
        path + ".l2bi-" + std::to_string((salt + static_cast<unsigned>(attempt)) % 1000000007) +
        ".tmp";
    if (fs::exists(fs::symlink_status(fs::u8path(temporary), ec))) {
      continue;
    }
    std::string reason;
    if (!WriteNewFile(temporary, bytes, path, &reason)) {
      *error = reason;
      return false;
    }
    if (!RenameOver(temporary, path, &reason)) {
      fs::remove(fs::u8path(temporary), ec);
      *error = "cannot be replaced: " + reason;
      return false;
    }
    return true;
  }
  *error = "cannot be replaced: no free name for a temporary file beside it";
  return false;
}

}  // namespace l2bi
