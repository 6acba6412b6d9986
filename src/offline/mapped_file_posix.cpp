#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "offline/mapped_file.h"

namespace l2bi {

bool MappedFile::Open(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode) ? "is a folder, not a file" : "is not a regular file";
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  void* bytes = nullptr;
  if (size > 0) {
    bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) {
      *error = std::string("cannot be mapped: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
  }
  ::close(fd);  // the mapping stays valid without the descriptor
  Release();
  data_ = static_cast<const std::uint8_t*>(bytes);
  size_ = size;
  mapping_ = bytes;
  return true;
}

void MappedFile::Release() {
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
}

}  // namespace l2bi
