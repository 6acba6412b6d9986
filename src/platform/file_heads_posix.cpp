#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_heads.h"

namespace l2bi {

namespace {

void Unreadable(const std::string& path, std::vector<std::string>* problems) {
  problems->push_back(path + ": cannot be read: " + std::strerror(errno));
}

}  // namespace

void ForEachFileHead(const std::string& folder, std::size_t size,
                     const std::function<void(const std::uint8_t*, std::size_t)>& use,
                     std::vector<std::string>* subfolders, std::vector<std::string>* problems) {
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    Unreadable(folder, problems);
    return;
  }
  DIR* listing = ::fdopendir(folderFd);
  if (listing == nullptr) {
    Unreadable(folder, problems);
    ::close(folderFd);
    return;
  }
  std::vector<std::uint8_t> head(size);
  for (;;) {
    // readdir tells its end from a failure only by errno.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) Unreadable(folder, problems);
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string path = folder + "/" + entry->d_name;
    // Where the listing says what an entry is, a regular file needs no question of its own
    // (a client's system folder holds hundreds); otherwise it is asked without following a
    // link, so that a link to a folder is not taken for one.
    if (entry->d_type != DT_REG) {
      struct stat named {};
      if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        Unreadable(path, problems);
        continue;
      }
      if (S_ISDIR(named.st_mode)) {
        if (subfolders != nullptr) subfolders->push_back(entry->d_name);
        continue;
      }
      // A link to a file counts as that file; anything else that is not regular is passed
      // over before it is opened.
      if (S_ISLNK(named.st_mode) && ::fstatat(folderFd, entry->d_name, &named, 0) != 0) {
        Unreadable(path, problems);
        continue;
      }
      if (!S_ISREG(named.st_mode)) continue;
    }
    const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      Unreadable(path, problems);
      continue;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
      if (got > 0) {
        use(head.data(), static_cast<std::size_t>(got));
      } else if (got < 0) {
        Unreadable(path, problems);
      }
    }
    ::close(fd);
  }
  ::closedir(listing);  // closes folderFd too
}

}  // namespace l2bi
