#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/scan_system.h"

namespace l2bi {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseBinaryStandardOutput() {}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error) {
  // O_EXCL: never write through a file or link that someone else put there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = std::string("cannot be created: ") + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  bool ok = written == bytes.size();
  if (!ok) *error = std::string("cannot be written: ") + std::strerror(errno);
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

}  // namespace l2bi
