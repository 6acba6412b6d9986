// Arbitrary bytes read as an archive through ArchiveReader, as one volume and again cut into
// three: the signature of the head, then every entry, the head of one and the whole data of
// the next, in turn. A read that hands out more than it was asked for, an entry without a
// failure's reason, or anything AddressSanitizer or UBSan sees in libarchive's or the
// reader's code is a finding.
#include <cstdlib>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_signature.h"
#include "client/archive_clients.h"

namespace {

// Lower than the reader's own limit: an input may be a bomb, and each run should stay short.
// What the limit does is the same at any size.
constexpr std::uint64_t kLimit = 16 * 1024 * 1024;
constexpr std::uint32_t kHead = 28;  // a file cipher's head
// libarchive gives an entry for at least one header's bytes; this bounds the loop whatever
// it does.
constexpr int kMostEntries = 100000;

void ReadEverything(const std::vector<l2bi::ByteSource*>& volumes) {
  l2bi::ArchiveReader reader;
  l2bi::ArchiveStatus status = reader.Open(volumes);
  if (status != l2bi::ArchiveStatus::kOk && reader.message().empty()) std::abort();
  std::vector<std::uint8_t> data;
  l2bi::ArchiveEntry entry;
  for (int index = 0; status == l2bi::ArchiveStatus::kOk && index < kMostEntries; ++index) {
    status = reader.NextEntry(&entry);
    if (status == l2bi::ArchiveStatus::kEnd) return;
    if (status != l2bi::ArchiveStatus::kOk) {
      if (reader.message().empty()) std::abort();
      return;
    }
    if (entry.pathUnreadable && !entry.path.empty()) std::abort();
    const l2bi::ArchiveStatus read =
        index % 2 == 0 ? reader.ReadHead(kHead, &data) : reader.ReadData(kLimit, &data);
    const std::uint64_t most = index % 2 == 0 ? kHead : kLimit;
    if (read == l2bi::ArchiveStatus::kOk && data.size() > most) std::abort();
    if (read != l2bi::ArchiveStatus::kOk && reader.message().empty()) std::abort();
    (void)reader.formatName();
    (void)reader.filterNames();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)l2bi::ArchiveSignature(data, size);

  l2bi::BufferSource whole(data, size);
  ReadEverything({&whole});

  // The scanner's own path through an archive: its clients found and each scanned from the
  // bytes unpacked, as one on disk is.
  l2bi::BufferSource scanned(data, size);
  const l2bi::ArchiveContents contents = l2bi::ReadArchiveClients({&scanned}, kLimit);
  for (const l2bi::ArchivedClient& client : contents.clients) {
    if (client.engine.bytes.size() > kLimit) std::abort();
    if (!client.engine.readError.empty() && !client.engine.bytes.empty()) std::abort();
    (void)l2bi::ScanArchivedClient(client);
  }

  // The same bytes as a set of three volumes, cut at a third and two thirds.
  const std::size_t third = size / 3;
  l2bi::BufferSource first(data, third);
  l2bi::BufferSource second(data + third, third);
  l2bi::BufferSource last(data + 2 * third, size - 2 * third);
  ReadEverything({&first, &second, &last});
  return 0;
}
