#include "web/archived_client_record.h"

#include <utility>

#include "web/record_bytes.h"

namespace l2bi {
namespace {

// The record's fields in the order they go across, for writing (`Io` RecordWriter, a const
// record) and for reading (RecordReader). Every member by name: a member added to either
// record stops this from compiling until it is listed here.
template <typename Io, typename Record>
bool ArchivedClientFields(Io& io, Record& client) {
  auto& [files, claimPath, engineName, coreName, engineError, coreError, fileCiphers, problems] =
      client;
  auto& [folder, engine, core, archive] = files;
  return io.Text(folder) && io.Text(engine) && io.MaybeText(core) &&
         io.TextAlwaysThere(archive) && io.Text(claimPath) && io.Text(engineName) &&
         io.Text(coreName) && io.Text(engineError) && io.Text(coreError) &&
         io.Counts(fileCiphers) && io.Texts(problems);
}

}  // namespace

std::string ArchivedClientBytes(const ArchivedClientRecord& client) {
  RecordWriter out;
  ArchivedClientFields(out, client);
  return std::move(out.bytes());
}

bool ReadArchivedClient(const std::uint8_t* bytes, std::size_t size, ArchivedClientRecord* client) {
  RecordReader in(bytes, size);
  ArchivedClientRecord read;
  if (!ArchivedClientFields(in, read) || !in.AtEnd()) return false;
  *client = std::move(read);
  return true;
}

}  // namespace l2bi
