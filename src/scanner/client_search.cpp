#include "scanner/client_search.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace l2bi {
namespace {

namespace fs = std::filesystem;

constexpr char kEngineName[] = "Engine.dll";
constexpr char kCoreName[] = "Core.dll";

std::string Utf8(const fs::path& path) { return path.u8string(); }

bool SameNameIgnoringCase(const std::string& a, const char* b) {
  const std::size_t length = std::char_traits<char>::length(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Of the entries whose names match `name` in some case, the one spelt exactly like it, or
// else the first in byte order: file systems that keep case may hold several.
struct NameMatch {
  std::string chosen;
  void Offer(const std::string& entry, const char* name) {
    if (!SameNameIgnoringCase(entry, name)) return;
    if (chosen.empty() || (chosen != name && (entry == name || entry < chosen))) chosen = entry;
  }
};

// What one folder holds that matters to the search.
struct FolderListing {
  NameMatch engine;
  NameMatch core;
  std::vector<fs::path> folders;  // real folders, not links to them
  std::string error;              // non-empty when the folder could not be read (wholly or partly)
};

FolderListing ListFolder(const fs::path& folder) {
  FolderListing listing;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name;
    try {
      name = Utf8(entry.path().filename());
    } catch (const std::exception&) {
      continue;  // a Windows name that is not valid UTF-16 cannot be one of ours
    }
    std::error_code typeError;
    const fs::file_status own = entry.symlink_status(typeError);
    if (fs::is_directory(own)) {
      listing.folders.push_back(entry.path());
      continue;
    }
    // A link is followed to see whether it leads to a file; a dangling one is still
    // offered, so that the client is reported with the reason it cannot be read.
    if (fs::is_directory(entry.status(typeError))) continue;
    listing.engine.Offer(name, kEngineName);
    listing.core.Offer(name, kCoreName);
  }
  if (ec) listing.error = ec.message();
  return listing;
}

struct FoundClient {
  fs::path folder;
  ClientFiles files;
};

// `folder` is empty for an engine given by its bare name: the current folder, shown as ".",
// with the core library named bare too.
ClientFiles FilesOf(const fs::path& folder, const fs::path& engine, const std::string& core) {
  ClientFiles files;
  files.folder = folder.empty() ? std::string(".") : Utf8(folder);
  files.engine = Utf8(engine);
  if (!core.empty()) files.core = Utf8(folder / fs::u8path(core));
  return files;
}

std::string Problem(const fs::path& path, const std::string& reason) {
  return Utf8(path) + ": cannot be read: " + reason;
}

void SearchFolder(const fs::path& root, ClientSearch& search, std::vector<FoundClient>& found) {
  // A work list rather than recursion: archives can be deep.
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    FolderListing listing = ListFolder(folder);
    if (!listing.error.empty()) search.problems.push_back(Problem(folder, listing.error));
    if (!listing.engine.chosen.empty()) {
      const fs::path engine = folder / fs::u8path(listing.engine.chosen);
      found.push_back({folder, FilesOf(folder, engine, listing.core.chosen)});
    }
    for (fs::path& sub : listing.folders) pending.push_back(std::move(sub));
  }
}

}  // namespace

ClientSearch FindClients(const std::string& argument) {
  ClientSearch search;
  const fs::path path = fs::u8path(argument);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found || argument.empty()) {
    search.problems.push_back(argument + ": no such file or folder");
    return search;
  }
  if (ec) {
    search.problems.push_back(Problem(path, ec.message()));
    return search;
  }
  search.exists = true;
  std::vector<FoundClient> found;
  if (fs::is_directory(status)) {
    SearchFolder(path, search, found);
  } else {
    const fs::path folder = path.parent_path();
    const FolderListing listing = ListFolder(folder.empty() ? fs::path(".") : folder);
    found.push_back({folder, FilesOf(folder, path, listing.core.chosen)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundClient& a, const FoundClient& b) { return a.folder < b.folder; });
  for (FoundClient& client : found) search.clients.push_back(std::move(client.files));
  return search;
}

}  // namespace l2bi
