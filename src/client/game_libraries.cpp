#include "client/game_libraries.h"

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

DroppedClient ChooseDroppedClient(const std::vector<std::string>& paths) {
  // Per folder, the names chosen as a folder listing would choose them.
  struct Folder {
    LibraryNameMatch engine;
    LibraryNameMatch core;
  };
  std::map<std::string, Folder> folders;
  for (const std::string& path : paths) {
    Folder& folder = folders[FolderOf(path)];
    folder.engine.Offer(FileNameOf(path), kEngineFileName);
    folder.core.Offer(FileNameOf(path), kCoreFileName);
  }
  std::vector<std::string> engineFolders;
  for (const auto& [name, folder] : folders) {
    if (!folder.engine.chosen.empty()) engineFolders.push_back(name);
  }

  DroppedClient client;
  if (engineFolders.empty()) {
    client.error = "No Engine.dll among the " + std::to_string(paths.size()) +
                   (paths.size() == 1 ? " file" : " files") +
                   " given: drop the client's Engine.dll and Core.dll, or its system folder.";
    return client;
  }
  if (engineFolders.size() > 1) {
    std::string list;
    for (const std::string& folder : engineFolders) {
      const std::string& name = folders[folder].engine.chosen;
      list += (list.empty() ? "" : ", ") + (folder.empty() ? name : folder + "/" + name);
    }
    client.error = std::to_string(engineFolders.size()) + " files named Engine.dll were given (" +
                   list + "): drop the files or the system folder of one client at a time.";
    return client;
  }
  client.folder = engineFolders.front();
  const Folder& chosen = folders[client.folder];
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (FolderOf(paths[i]) != client.folder) continue;
    const std::string name = FileNameOf(paths[i]);
    if (!client.engine && name == chosen.engine.chosen) client.engine = i;
    if (!client.core && !chosen.core.chosen.empty() && name == chosen.core.chosen) client.core = i;
  }
  return client;
}

}  // namespace l2bi
