// What the page's script keeps while a module reads the files it read (Module.pageFiles):
// each file's bytes by its number, and how many bytes have been copied out of them. The
// modules' C++ reads them through l2bi_read_page_file, which the tests provide here over
// these bytes, as the page's script does over its own. An archive read a part at a time is
// a file on disk here (it may be larger than memory), served through l2bi_read_archive_part
// and l2bi_read_archive_parts as the archive's worker serves it from the File given; the libraries the archive module
// hands over as they unpack (l2bi_take_archived_bytes) are kept here as the script keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace l2bi {

struct PageFiles {
  std::vector<Bytes> files;
  std::uint64_t copied = 0;

  // The archive served a part at a time, the bytes served from it and the calls that asked
  // for them, and the offset from which the browser fails to read it, as when the file was
  // changed after it was given.
  std::string partsPath;
  std::uint64_t partsCopied = 0;
  std::uint64_t partsCalls = 0;
  std::uint64_t partsFailFrom = UINT64_MAX;
  // Whether several parts are served in one call, as the archive's worker serves them.
  bool partsTogether = true;

  // The libraries' bytes the archive module handed over as they unpacked, by their number
  // (l2bi_take_archived_bytes), with the size each piece's call stated, and the pieces.
  std::vector<Bytes> archived;
  std::vector<double> archivedStated;
  std::uint64_t archivedPieces = 0;

  // The one set of files, as a page has one.
  static PageFiles& Held();
  // Keeps a copy of `bytes` as the next file number, and returns it.
  std::uint32_t Hold(const Bytes& bytes) {
    files.push_back(bytes);
    return static_cast<std::uint32_t>(files.size() - 1);
  }
  // Forgets the libraries' bytes handed over, before an archive is read.
  void ForgetArchived() {
    archived.clear();
    archivedStated.clear();
    archivedPieces = 0;
  }
  // Serves the file at `path` as the archive read a part at a time, from its first byte on.
  void ServeParts(const std::string& path, std::uint64_t failFrom = UINT64_MAX,
                  bool together = true) {
    partsPath = path;
    partsCopied = 0;
    partsCalls = 0;
    partsFailFrom = failFrom;
    partsTogether = together;
  }
};

}  // namespace l2bi
