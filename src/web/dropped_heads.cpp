#include "web/dropped_heads.h"

#include <algorithm>

#include "client/file_cipher.h"
#include "client/game_libraries.h"

namespace l2bi {
namespace {

// The part of `path` after `folder` and its slash: the whole path for the folder "".
std::optional<std::string> Below(const std::string& path, const std::string& folder) {
  if (folder.empty()) return path;
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(folder.size() + 1);
}

}  // namespace

std::vector<std::size_t> CipherHeadFiles(const std::vector<std::string>& paths,
                                         const std::string& folder, std::optional<std::size_t> engine,
                                         std::optional<std::size_t> core) {
  std::vector<std::size_t> files;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i == engine || i == core) continue;
    const std::optional<std::string> below = Below(paths[i], folder);
    if (below && IsCipherFilePath(*below)) files.push_back(i);
  }
  return files;
}

void CountCipherHeads(const std::uint8_t* heads, std::size_t size,
                      std::map<std::uint32_t, std::uint32_t>& ciphers) {
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(heads[at], size - at - 1);
    if (const std::optional<std::uint32_t> number = FileCipherNumber(heads + at + 1, length)) {
      ++ciphers[*number];
    }
    at += 1 + length;
  }
}

}  // namespace l2bi
