#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/folder_walk.h"

namespace l2bi {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string Reason() { return std::strerror(errno); }

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// Reads the entries of the open folder `fd` into `listing`, and the names of its real
// subfolders into `folders`. `fd` stays open and usable for openat.
void ListOpenFolder(int fd, FolderListing* listing, std::vector<std::string>* folders) {
  // fdopendir takes over the descriptor it is given; the walk still needs its own.
  const int copy = ::dup(fd);
  DIR* const folder = copy < 0 ? nullptr : ::fdopendir(copy);
  if (folder == nullptr) {
    listing->error = Reason();
    if (copy >= 0) ::close(copy);
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* const entry = ::readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) listing->error = Reason();
      break;
    }
    const char* const name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = entry->d_type;
    struct stat own {};
    if (type == DT_UNKNOWN) {
      // Some file systems do not say in the listing what an entry is: ask the entry itself.
      if (::fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        listing->unexamined.push_back({name, Reason()});
        continue;
      }
      type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISLNK(own.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      folders->push_back(name);
      continue;
    }
    if (type == DT_LNK) {
      // A link is followed only to learn whether it leads to a folder, which is not
      // searched; one that leads nowhere, or where the system cannot say, is offered as a
      // file, so that opening it reports why it cannot be read.
      struct stat target {};
      if (::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) continue;
    }
    listing->files.push_back(name);
  }
  ::closedir(folder);
}

}  // namespace

PathKind WhatIsPath(const std::string& path, std::string* reason) {
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0) {
    return S_ISDIR(named.st_mode) ? PathKind::kFolder : PathKind::kOther;
  }
  if (Missing(errno)) return PathKind::kMissing;
  *reason = Reason();
  return PathKind::kUnreadable;
}

FolderListing ListFolder(const std::string& path) {
  FolderListing listing;
  const int fd = ::open(path.c_str(), kFolderFlags);
  if (fd < 0) {
    listing.error = Reason();
    return listing;
  }
  std::vector<std::string> folders;
  ListOpenFolder(fd, &listing, &folders);
  ::close(fd);
  return listing;
}

bool EntryExists(const std::string& path, std::string* reason) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) == 0) return true;
  if (!Missing(errno)) *reason = Reason();
  return false;
}

// The kernel refuses a path of PATH_MAX bytes or more, its ending zero included.
bool PathCanBeOpened(const std::string& path) { return path.size() < PATH_MAX; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  return end == 0 ? std::string("/") : path.substr(0, end);
}

struct FolderWalk::State {
  // A folder on the way down from the root to the folder the walk is in.
  struct Level {
    std::string name;                  // in the folder above it; empty for the root
    dev_t device = 0;                  // with `inode`, tells the folder again when the
    ino_t inode = 0;                   // walk comes back up to it through ".."
    std::size_t pathLength = 0;        // of its path, a prefix of `path`
    std::vector<std::string> pending;  // subfolders still to list, the next one last
  };

  std::string root;
  bool started = false;
  int fd = -1;                // open on levels.back(), or -1 when it could not be reached
  std::vector<Level> levels;  // from the root down
  std::string path;           // of levels.back()

  ~State() {
    if (fd >= 0) ::close(fd);
  }

  static bool Is(int folder, const Level& level) {
    struct stat now {};
    return ::fstat(folder, &now) == 0 && now.st_dev == level.device && now.st_ino == level.inode;
  }

  // Opens levels.back() again from the root, name by name, when ".." did not lead back to
  // it (a folder on the way was moved during the walk); -1 when that fails too.
  int ReopenFromRoot() const {
    int folder = ::open(root.c_str(), kFolderFlags);
    for (std::size_t i = 1; i < levels.size() && folder >= 0; ++i) {
      const int next = ::openat(folder, levels[i].name.c_str(), kFolderFlags | O_NOFOLLOW);
      ::close(folder);
      folder = next;
    }
    if (folder >= 0 && !Is(folder, levels.back())) {
      ::close(folder);
      folder = -1;
    }
    return folder;
  }

  void Push(std::string name, int folder, std::vector<std::string> folders) {
    struct stat own {};
    ::fstat(folder, &own);  // a folder just opened and listed can be asked
    std::sort(folders.begin(), folders.end(), std::greater<>());
    levels.push_back({std::move(name), own.st_dev, own.st_ino, path.size(), std::move(folders)});
  }

  // Leaves levels.back(), every subfolder of it listed, for the folder above it. False when
  // that folder could not be reached again while subfolders of it were still to be listed:
  // `folderPath` and `listing` then say so, and those subfolders are given up.
  bool Ascend(std::string* folderPath, FolderListing* listing) {
    levels.pop_back();
    if (levels.empty()) {
      if (fd >= 0) ::close(fd);
      fd = -1;
      return true;
    }
    Level& parent = levels.back();
    // ".." leads where the folder now is, which is not the way down if it was moved.
    int up = fd >= 0 ? ::openat(fd, "..", kFolderFlags) : -1;
    if (up >= 0 && !Is(up, parent)) {
      ::close(up);
      up = -1;
    }
    if (up < 0) up = ReopenFromRoot();
    if (fd >= 0) ::close(fd);
    fd = up;
    path.resize(parent.pathLength);
    if (fd >= 0 || parent.pending.empty()) return true;
    *folderPath = path;
    *listing = FolderListing();
    listing->error = "it was moved while it was searched; " +
                     std::to_string(parent.pending.size()) + " folder(s) in it were not searched";
    parent.pending.clear();
    return false;
  }
};

FolderWalk::FolderWalk(const std::string& root) : state_(std::make_unique<State>()) {
  state_->root = root;
}

FolderWalk::~FolderWalk() = default;

bool FolderWalk::Next(std::string* path, FolderListing* listing) {
  State& s = *state_;
  if (!s.started) {
    s.started = true;
    *path = s.root;
    *listing = FolderListing();
    // The root may be a link to a folder: it was named, so it is followed.
    s.fd = ::open(s.root.c_str(), kFolderFlags);
    if (s.fd < 0) {
      listing->error = Reason();
      return true;
    }
    std::vector<std::string> folders;
    ListOpenFolder(s.fd, listing, &folders);
    s.path = s.root;
    s.Push(std::string(), s.fd, std::move(folders));
    return true;
  }
  while (!s.levels.empty()) {
    State::Level& top = s.levels.back();
    if (top.pending.empty()) {
      if (!s.Ascend(path, listing)) return true;
      continue;
    }
    std::string name = std::move(top.pending.back());
    top.pending.pop_back();
    *path = JoinPath(s.path, name);
    *listing = FolderListing();
    // Relative to the folder above, never by the whole path: that may be longer than the
    // system takes. O_NOFOLLOW: a folder swapped for a link since it was listed is not
    // followed.
    const int child = s.fd >= 0 ? ::openat(s.fd, name.c_str(), kFolderFlags | O_NOFOLLOW) : -1;
    if (child < 0) {
      listing->error = s.fd >= 0 ? Reason() : "the folder above it could not be reached";
      return true;
    }
    std::vector<std::string> folders;
    ListOpenFolder(child, listing, &folders);
    if (folders.empty()) {
      // Nothing below it: the walk stays where it is, with no need to come back up.
      ::close(child);
      return true;
    }
    ::close(s.fd);
    s.fd = child;
    s.path = *path;
    s.Push(std::move(name), child, std::move(folders));
    return true;
  }
  return false;
}

}  // namespace l2bi
