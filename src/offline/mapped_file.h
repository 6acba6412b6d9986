// A file mapped read-only into memory: the only platform code of the offline reading.
// POSIX uses mmap, Windows a file mapping; a build without either (WebAssembly) has none.
#pragma once

#include <cstdint>
#include <string>

namespace l2bi {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the whole of `path` for reading. False, with `error` set to a plain reason
  // ("cannot be opened: No such file or directory") and this object unchanged, when the
  // file cannot be opened, is not a regular file, or cannot be mapped. An empty file maps
  // to no bytes.
  bool Open(const std::string& path, std::string* error);

  const std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }

 private:
  void Release();

  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  void* mapping_ = nullptr;  // what the platform needs to release the mapping
};

}  // namespace l2bi
