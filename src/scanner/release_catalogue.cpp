#include "scanner/release_catalogue.h"

#include "catalogue/built_in_releases.h"
#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_file.h"
#include "platform/folder_walk.h"
#include "platform/scan_system.h"

namespace l2bi {
namespace {

// Appends the entries of the file at `path` to `releases`, and a warning to `warnings` for
// each rule of the catalogue's that the file breaks: its entries are used all the same, but
// no one should rely on them unchecked. `optional` is false for a file the user named, which
// must be there and be read; for the default place, which most people never use, a missing
// file is nothing and one that cannot be read is only a warning.
bool AddFile(const std::string& path, bool optional, std::vector<Release>* releases,
             std::string* error, std::vector<std::string>* warnings) {
  std::string text;
  std::string reason;
  switch (ReadWholeFile(path, kMaxCatalogueFileSize, &text, &reason)) {
    case WholeFile::kRead: {
      if (!ParseCatalogue(text, path, releases, error)) return false;
      for (std::string& fault : CheckCatalogue(text, path)) {
        warnings->push_back(std::move(fault) + " (its entries are used all the same)");
      }
      return true;
    }
    case WholeFile::kMissing:
      if (optional) return true;
      *error = path + ": cannot be read: no such file";
      return false;
    case WholeFile::kFailed:
      if (optional) {
        warnings->push_back(path + ": " + reason + "; going on without this catalogue");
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
                   std::string* error, std::vector<std::string>* warnings) {
  std::vector<Release> releases = BuiltInReleases();
  std::vector<std::string> said;
  if (userFile && !AddFile(*userFile, true, &releases, error, &said)) return false;
  for (const std::string& file : files) {
    if (!AddFile(file, false, &releases, error, &said)) return false;
  }
  *warnings = std::move(said);
  *catalogue = std::move(releases);
  return true;
}

}  // namespace l2bi
