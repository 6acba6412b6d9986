#include "scanner/archives_made.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "scanner/scan_run.h"

namespace l2bi {

namespace fs = std::filesystem;

bool ArchiveOf(const std::string& what, const std::string& output, const std::string& from) {
  fs::create_directories(fs::path(output).parent_path());
  const std::string command =
      "python3 '" L2BI_ARCHIVE_OF "' '" + what + "' '" + output + "' '" + from + "'";
  return std::system(command.c_str()) == 0;
}

void WriteBadArchives(const std::string& bad, const std::string& engine, const std::string& clients,
                      const std::string& encrypted, const std::string& zip,
                      const std::string& sevenZip) {
  for (const char* kind : {"link", "twice", "climbing", "absolute", "control", "bomb", "nested"}) {
    ASSERT_TRUE(ArchiveOf(kind, bad + "/" + kind, engine)) << kind;
  }
  ASSERT_EQ(std::system(("cd '" + clients + "' && bsdtar -c -f '" + bad +
                         "/encrypted.zip' --format zip --options zip:encryption=traditional "
                         "--passphrase secret " +
                         encrypted)
                            .c_str()),
            0);
  const std::string zipBytes = ReadAll(zip);
  std::string method = zipBytes;
  for (const std::string& header : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
    // The method's field: at 8 in a local header, at 10 in a central directory's.
    const std::size_t field = header[2] == '\x03' ? 8 : 10;
    for (std::size_t at = method.find(header); at != std::string::npos;
         at = method.find(header, at + 4)) {
      method[at + field] = 97;
      method[at + field + 1] = 0;
    }
  }
  WriteAll(bad + "/method.zip", method);
  WriteAll(bad + "/truncated.zip", zipBytes.substr(0, zipBytes.size() / 2));
  const std::string sevenZipBytes = ReadAll(sevenZip);
  WriteAll(bad + "/truncated.7z", sevenZipBytes.substr(0, sevenZipBytes.size() - 40));
}

}  // namespace l2bi
