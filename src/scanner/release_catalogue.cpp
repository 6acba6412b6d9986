#include "scanner/release_catalogue.h"

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_file.h"
#include "platform/folder_walk.h"
#include "platform/scan_system.h"

namespace l2bi {
namespace {

// Appends the entries of the file at `path` to `releases`. `warning` is null for a file the
// user named, which must be there and be read; for the default place, which most people never
// use, a missing file is nothing and one that cannot be read is only said in `warning`.
bool AddFile(const std::string& path, std::vector<Release>* releases, std::string* error,
             std::string* warning) {
  std::string text;
  std::string reason;
  switch (ReadWholeFile(path, kMaxCatalogueFileSize, &text, &reason)) {
    case WholeFile::kRead:
      return ParseCatalogue(text, path, releases, error);
    case WholeFile::kMissing:
      if (warning != nullptr) return true;
      *error = path + ": cannot be read: no such file";
      return false;
    case WholeFile::kFailed:
      if (warning != nullptr) {
        *warning = path + ": " + reason + "; going on without this catalogue";
        return true;
      }
      *error = path + ": " + reason;
      return false;
  }
  return false;
}

}  // namespace

std::optional<std::string> UserCatalogueFile() {
  const std::optional<std::string> folder = UserConfigFolder();
  if (!folder) return std::nullopt;
  return JoinPath(JoinPath(*folder, "l2buildinfo"), "releases.toml");
}

bool LoadCatalogue(const std::optional<std::string>& userFile,
                   const std::vector<std::string>& files, std::vector<Release>* catalogue,
                   std::string* error, std::string* warning) {
  std::vector<Release> releases = BuiltInReleases();
  if (userFile && !AddFile(*userFile, &releases, error, warning)) return false;
  for (const std::string& file : files) {
    if (!AddFile(file, &releases, error, nullptr)) return false;
  }
  *catalogue = std::move(releases);
  return true;
}

}  // namespace l2bi
