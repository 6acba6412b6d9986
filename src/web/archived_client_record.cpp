#include "web/archived_client_record.h"

#include <optional>
#include <utility>

#include "web/record_bytes.h"

namespace l2bi {

std::string ArchivedClientBytes(const ArchivedClientRecord& client) {
  RecordWriter out;
  // Every member by name: a member added to either record stops this line from compiling
  // until it is written here and read below.
  const auto& [files, claimPath, engineName, coreName, engineError, coreError, fileCiphers,
               problems] = client;
  const auto& [folder, engine, core, archive] = files;
  out.Text(folder);
  out.Text(engine);
  out.MaybeText(core);
  out.Text(archive.value_or(std::string()));
  out.Text(claimPath);
  out.Text(engineName);
  out.Text(coreName);
  out.Text(engineError);
  out.Text(coreError);
  std::vector<std::uint32_t> ciphers;
  for (const auto& [number, count] : fileCiphers) {
    ciphers.push_back(number);
    ciphers.push_back(count);
  }
  out.Numbers(ciphers);
  out.Texts(problems);
  return std::move(out.bytes());
}

bool ReadArchivedClient(const std::uint8_t* bytes, std::size_t size, ArchivedClientRecord* client) {
  RecordReader in(bytes, size);
  ArchivedClientRecord read;
  auto& [files, claimPath, engineName, coreName, engineError, coreError, fileCiphers, problems] =
      read;
  std::string archive;
  std::vector<std::uint32_t> ciphers;
  if (!in.Text(&files.folder) || !in.Text(&files.engine) || !in.MaybeText(&files.core) ||
      !in.Text(&archive) || !in.Text(&claimPath) || !in.Text(&engineName) ||
      !in.Text(&coreName) || !in.Text(&engineError) ||
      !in.Text(&coreError) || !in.Numbers(&ciphers) || ciphers.size() % 2 != 0 ||
      !in.Texts(&problems) || !in.AtEnd()) {
    return false;
  }
  files.archive = std::move(archive);
  for (std::size_t i = 0; i < ciphers.size(); i += 2) {
    // Each number once, as a map holds it: a record that repeats one is not one this wrote.
    if (!fileCiphers.emplace(ciphers[i], ciphers[i + 1]).second) return false;
  }
  *client = std::move(read);
  return true;
}

}  // namespace l2bi
