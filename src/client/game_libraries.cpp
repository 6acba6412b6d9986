#include "client/game_libraries.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace l2bi {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLibraryName(const std::string& entry, const char* name) {
  const std::size_t length = std::strlen(name);
  if (entry.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (LowerAscii(entry[i]) != LowerAscii(name[i])) return false;
  }
  return true;
}

void LibraryNameMatch::Offer(const std::string& entry, const char* name) {
  if (!IsLibraryName(entry, name)) return;
  if (chosen.empty() || (chosen != name && (entry == name || entry < chosen))) chosen = entry;
}

bool FolderBefore(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (true) {
    // The components that start at `at` in each, compared as bytes (std::string compares
    // unsigned).
    const std::size_t aEnd = std::min(a.find('/', at), a.size());
    const std::size_t bEnd = std::min(b.find('/', at), b.size());
    const int order = a.compare(at, aEnd - at, b, at, bEnd - at);
    if (order != 0) return order < 0;
    // The same component: the path that ends here is the folder that holds the other.
    if (aEnd == a.size() || bEnd == b.size()) return aEnd == a.size() && bEnd != b.size();
    at = aEnd + 1;
  }
}

std::vector<DroppedClient> DroppedClients(const std::vector<std::string>& paths) {
  // Per folder, in the scanner's order, the names chosen as a folder listing would choose
  // them, and where among the paths they are.
  struct Folder {
    LibraryNameMatch engine;
    LibraryNameMatch core;
    std::optional<std::size_t> engineAt;
    std::optional<std::size_t> coreAt;
  };
  struct Order {
    bool operator()(const std::string& a, const std::string& b) const { return FolderBefore(a, b); }
  };
  std::map<std::string, Folder, Order> folders;
  for (const std::string& path : paths) {
    Folder& folder = folders[FolderOf(path)];
    folder.engine.Offer(FileNameOf(path), kEngineFileName);
    folder.core.Offer(FileNameOf(path), kCoreFileName);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Folder& folder = folders[FolderOf(paths[i])];
    const std::string name = FileNameOf(paths[i]);
    if (!folder.engineAt && !folder.engine.chosen.empty() && name == folder.engine.chosen) {
      folder.engineAt = i;
    }
    if (!folder.coreAt && !folder.core.chosen.empty() && name == folder.core.chosen) folder.coreAt = i;
  }
  std::vector<DroppedClient> clients;
  for (const auto& [name, folder] : folders) {
    if (folder.engineAt) clients.push_back(DroppedClient{name, *folder.engineAt, folder.coreAt});
  }
  return clients;
}

}  // namespace l2bi
