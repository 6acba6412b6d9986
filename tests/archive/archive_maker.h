// Archives for the tests, written by bsdtar (libarchive-tools) from files laid out in a
// scratch folder, and the few formats bsdtar cannot write (RAR 4, RAR 5, cab) built here byte
// by byte, their entries stored uncompressed.
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

struct FileSpec {
  std::string name;  // a relative path; its folders are made as needed
  Bytes bytes;
};

// A scratch folder under the test's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes `bytes` to `name` inside the folder, making its folders; the full path.
  std::string Write(const std::string& name, const Bytes& bytes) const;
  Bytes Read(const std::string& name) const;

 private:
  std::string path_;
};

// The archive that `bsdtar -c` writes of what `arguments` name in `folder`, with the
// options among them; empty when bsdtar failed.
Bytes Bsdtar(const ScratchFolder& folder, const std::vector<std::string>& arguments);

// `files` laid out in a scratch folder and archived by bsdtar with `options` ("--format",
// "zip", …), each file named on the command line in the order given.
Bytes MakeArchive(const std::vector<FileSpec>& files, const std::vector<std::string>& options);

// Stored (uncompressed) archives of `files`, in the formats bsdtar does not write.
Bytes StoredRar4(const std::vector<FileSpec>& files);
Bytes StoredRar5(const std::vector<FileSpec>& files);
Bytes StoredCab(const std::vector<FileSpec>& files);

// Bytes that compress well but are not all alike: `size` of them, varied by `seed`.
Bytes SampleBytes(std::size_t size, std::uint8_t seed);

std::uint32_t Crc32(const Bytes& bytes, std::size_t from = 0, std::size_t to = SIZE_MAX);

}  // namespace l2bi
