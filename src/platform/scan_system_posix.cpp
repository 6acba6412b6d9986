#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/scan_system.h"

namespace l2bi {
namespace {

// Writes all of `bytes` to `fd`; false, with errno set, when a write failed.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // a write that takes nothing would never end
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

// A terminal window outlives the programs started in it: nothing to keep open.
void KeepOwnConsoleOpen() {}

bool WriteStandardOutput(const std::string& bytes, std::string* error) {
  if (WriteAll(STDOUT_FILENO, bytes)) return true;
  *error = std::strerror(errno);
  return false;
}

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return false;
  identity->volume = static_cast<std::uint64_t>(named.st_dev);
  identity->file = static_cast<std::uint64_t>(named.st_ino);
  return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, const std::string& replacing,
                  std::string* error) {
  struct stat old {};
  const bool keep =
      !replacing.empty() && ::stat(replacing.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // O_EXCL: never write through a file or link that someone else put there. A file that
  // replaces another is made private first and given the old one's bits once it is ours.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep ? 0600 : 0666);
  if (fd < 0) {
    *error = std::string("cannot be created: ") + std::strerror(errno);
    return false;
  }
  bool ok = true;
  if (keep) {
    // Root replacing a user's report hands it back to the user. Anyone else may give a file
    // only to a group of their own: when that fails, the new file stays theirs, with the old
    // file's bits, as an editor saving it would leave it.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    if (::fchmod(fd, old.st_mode & 0777) != 0) {
      *error = std::string("cannot be given the old file's permissions: ") + std::strerror(errno);
      ok = false;
    }
  }
  if (ok && !WriteAll(fd, bytes)) {
    *error = std::string("cannot be written: ") + std::strerror(errno);
    ok = false;
  }
  // The bytes reach the disk before the rename makes them the report.
  if (ok && ::fsync(fd) != 0) {
    *error = std::string("cannot be flushed to disk: ") + std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    *error = std::string("cannot be written: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

std::optional<std::string> UserConfigFolder() {
  // The XDG base directory rules: a relative XDG_CONFIG_HOME is to be ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  std::string folder = home;
  if (folder.back() != '/') folder += '/';
  return folder + ".config";
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

WholeFile ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes,
                        std::string* error) {
  // What the name is, asked before opening: opening a device can wait or do something.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return WholeFile::kMissing;
    *error = std::string("cannot be read: ") + std::strerror(errno);
    return WholeFile::kFailed;
  }
  if (S_ISDIR(named.st_mode)) {
    *error = "is a folder";
    return WholeFile::kFailed;
  }
  if (!S_ISREG(named.st_mode) && !S_ISFIFO(named.st_mode)) {
    *error = "is not a regular file or a pipe";
    return WholeFile::kFailed;
  }
  // O_NONBLOCK: a pipe without a writer is opened at once rather than waited on; its reads
  // then find the end at once too. The name may have been replaced since it was asked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return WholeFile::kMissing;
    *error = std::string("cannot be read: ") + std::strerror(errno);
    return WholeFile::kFailed;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || (!S_ISREG(opened.st_mode) && !S_ISFIFO(opened.st_mode))) {
    ::close(fd);
    *error = "is not a regular file or a pipe";
    return WholeFile::kFailed;
  }
  // A pipe's writer may still be writing: wait for its data rather than take a part of it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  // Read until the end, whatever size the file claimed: it may grow or shrink meanwhile.
  // One byte beyond the limit tells a file that is too large.
  std::string text;
  char block[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return WholeFile::kFailed;
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > limit - text.size()) {
      *error = "is larger than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return WholeFile::kFailed;
    }
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  *bytes = std::move(text);
  return WholeFile::kRead;
}

}  // namespace l2bi
