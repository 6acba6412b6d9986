#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/library_file_system.h"

namespace l2bi {

std::unique_ptr<LibraryFile::Handle> OpenRegularFile(const std::string& path, std::string* error) {
  // Ask first: opening a FIFO waits for a writer, and opening some devices acts on them.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(named.st_mode)) {
    *error = "is a folder, not a file";
    return nullptr;
  }
  if (!S_ISREG(named.st_mode)) {
    *error = "is not a regular file";
    return nullptr;
  }
  // O_NONBLOCK: should the name have been swapped for a FIFO since the question, the open
  // still returns at once, and the check below finds it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    *error = "is not a regular file";
    ::close(fd);
    return nullptr;
  }
  auto handle = std::make_unique<LibraryFile::Handle>();
  handle->file = fd;
  handle->size = static_cast<std::uint64_t>(opened.st_size);
  handle->modified = static_cast<std::int64_t>(opened.st_mtim.tv_sec);
  handle->modifiedFine = static_cast<std::int64_t>(opened.st_mtim.tv_nsec);
  return handle;
}

void CloseFile(LibraryFile::Handle& handle) {
  if (handle.file >= 0) ::close(static_cast<int>(handle.file));
  handle.file = -1;
}

bool ReadFileAt(LibraryFile::Handle& handle, std::uint64_t offset, std::uint8_t* out,
                std::uint32_t length, std::uint32_t* got, std::string* error) {
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(static_cast<int>(handle.file), out + done, length - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<std::uint32_t>(n);
  }
  *got = done;
  return true;
}

bool FileChanged(LibraryFile::Handle& handle) {
  struct stat now {};
  if (::fstat(static_cast<int>(handle.file), &now) != 0) return true;
  return static_cast<std::uint64_t>(now.st_size) != handle.size ||
         static_cast<std::int64_t>(now.st_mtim.tv_sec) != handle.modified ||
         static_cast<std::int64_t>(now.st_mtim.tv_nsec) != handle.modifiedFine;
}

}  // namespace l2bi
