#include "scanner/release_catalogue.h"

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_file.h"
#include "platform/folder_walk.h"
#include "platform/scan_system.h"

namespace l2bi {
namespace {

// Appends the entries of the file at `path` to `releases`. `missingIsError`: a file the
// user named must be there; the user's own file, which most people never make, need not.
bool AddFile(const std::string& path, bool missingIsError, std::vector<Release>* releases,
             std::string* error) {
  std::string text;
  std::string reason;
  switch (ReadWholeFile(path, kMaxCatalogueFileSize, &text, &reason)) {
    case WholeFile::kRead:
      return ParseCatalogue(text, path, releases, error);
    case WholeFile::kMissing:
      if (!missingIsError) return true;
      *error = path + ": cannot be read: no such file";
      return false;
    case WholeFile::kFailed:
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
                   std::string* error) {
  std::vector<Release> releases = BuiltInReleases();
  if (userFile && !AddFile(*userFile, false, &releases, error)) return false;
  for (const std::string& file : files) {
    if (!AddFile(file, true, &releases, error)) return false;
  }
  *catalogue = std::move(releases);
  return true;
}

}  // namespace l2bi
