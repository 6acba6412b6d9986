#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/file_heads.h"

namespace l2bi {

void ForEachFileHead(const std::string& folder, std::size_t size,
                     const std::function<void(const std::uint8_t*, std::size_t)>& use,
                     std::vector<std::string>* subfolders) {
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  DIR* listing = ::fdopendir(folderFd);
  if (listing == nullptr) {
    ::close(folderFd);
    return;
  }
  std::vector<std::uint8_t> head(size);
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Where the listing says what an entry is, a regular file needs no question of its own
    // (a client's system folder holds hundreds); otherwise it is asked without following a
    // link, so that a link to a folder is not taken for one.
    if (entry->d_type != DT_REG) {
      struct stat named {};
      if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(named.st_mode)) {
        if (subfolders != nullptr) subfolders->push_back(entry->d_name);
        continue;
      }
      // A link to a file counts as that file; anything else that is not regular is passed
      // over before it is opened.
      if (S_ISLNK(named.st_mode) && ::fstatat(folderFd, entry->d_name, &named, 0) != 0) continue;
      if (!S_ISREG(named.st_mode)) continue;
    }
    const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
      if (got > 0) use(head.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
  }
  ::closedir(listing);  // closes folderFd too
}

}  // namespace l2bi
