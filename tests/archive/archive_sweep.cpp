// The page's reading of one archive, outside the page: the file read whole into memory, as the
// page reads it, then ReadArchiveClients, which the page's archive module calls, with the
// libarchive built for the page, run under Node.js. Its output has the scanner's form, so
// that tests/archive/libarchive_sweep.py holds it to the same rules:
//
//   archive_sweep [--json] ARCHIVE
//
// one line on standard output per client found (its folder inside the archive); one line on
// standard error per problem of the archive ("archive_sweep: ARCHIVE: problem"), or one that
// says it holds no client. Exit status 0 with clients and no problem, 1 with a problem, 2 with
// neither.
#include <cstdio>
#include <string>
#include <vector>

#include "client/archive_clients.h"
#include "memory/byte_source.h"

int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--json") path = argv[i];
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "archive_sweep: %s: cannot be read\n", path.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  std::fclose(file);
  l2bi::BufferSource source(bytes.data(), bytes.size());
  const l2bi::ArchiveContents contents = l2bi::ReadArchiveClients({&source});
  for (const l2bi::ArchivedClient& client : contents.clients) {
    std::printf("%s: %s\n", path.c_str(), client.folder.empty() ? "." : client.folder.c_str());
  }
  for (const std::string& problem : contents.problems) {
    std::fprintf(stderr, "archive_sweep: %s: %s\n", path.c_str(), problem.c_str());
  }
  if (!contents.problems.empty()) return 1;
  if (contents.clients.empty()) {
    std::fprintf(stderr, "archive_sweep: %s: %s\n", path.c_str(), l2bi::kNoClientInArchive);
    return 2;
  }
  return 0;
}
