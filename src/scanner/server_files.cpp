#include "scanner/server_files.h"

#include "platform/scan_system.h"

namespace l2bi {

bool ReadServerFiles(const std::vector<std::string>& files, std::vector<ServerConfiguration>* servers,
                     std::string* error) {
  std::vector<ServerConfiguration> read;
  for (const std::string& file : files) {
    std::string bytes;
    std::string reason;
    switch (ReadWholeFile(file, kMaxServerFileSize, &bytes, &reason)) {
      case WholeFile::kRead:
        break;
      case WholeFile::kMissing:
        *error = file + ": cannot be read: no such file";
        return false;
      case WholeFile::kFailed:
        *error = file + ": " + reason;
        return false;
    }
    ServerConfiguration server{file, {}};
    std::string fault;
    if (!ReadServerProtocols(bytes, &server.protocols, &fault)) {
      // A fault on a line starts with its number; one about the whole file does not.
      *error = file + ":" + (fault.front() >= '0' && fault.front() <= '9' ? "" : " ") + fault;
      return false;
    }
    read.push_back(std::move(server));
  }
  *servers = std::move(read);
  return true;
}

}  // namespace l2bi
