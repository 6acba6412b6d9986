#include "web/warm_up_archive.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "archive/archive_reader.h"
#include "client/archive_clients.h"
#include "memory/byte_source.h"
#include "platform/sha256.h"

namespace l2bi {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Deflate's bits, packed from each byte's lowest bit up.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // `count` bits of `value`, its lowest first (a block's header, extra bits).
  void Put(std::uint32_t value, int count) {
    pending_ |= value << held_;
    held_ += count;
    while (held_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(pending_));
      pending_ >>= 8;
      held_ -= 8;
    }
  }

  // A Huffman code of `count` bits, its highest first, as deflate stores codes.
  void Code(std::uint32_t code, int count) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < count; ++bit) reversed |= ((code >> bit) & 1u) << (count - 1 - bit);
    Put(reversed, count);
  }

  void Finish() {
    if (held_ > 0) out_.push_back(static_cast<std::uint8_t>(pending_));
    pending_ = 0;
    held_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t pending_ = 0;
  int held_ = 0;  // below 8 between calls, so that pending_ never overflows
};

// `size` zeros, deflated: one block with the fixed codes, a zero and then "258 bytes from 1
// back" as often as it takes. Unpacking it runs the decoder's main loop.
template <std::uint32_t size>
std::vector<std::uint8_t> DeflatedZeros() {
  static_assert(size % 258 == 1, "a zero and then whole copies of 258");
  constexpr std::uint32_t copies = size / 258;
  std::vector<std::uint8_t> out;
  BitWriter bits(out);
  bits.Put(1, 1);         // the last block
  bits.Put(1, 2);         // fixed Huffman codes
  bits.Code(0x30, 8);     // literal 0: codes 0x30-0xBF, 8 bits
  for (std::uint32_t i = 0; i < copies; ++i) {
    bits.Code(0xC5, 8);   // length 258, symbol 285: codes 0xC0-0xC7 for 280-287, no extra bits
    bits.Code(0, 5);      // distance 1: distance code 0, no extra bits
  }
  bits.Code(0, 7);        // end of block, symbol 256: 7 bits of 0
  bits.Finish();
  return out;
}

// CRC-32 (the zip's, of its polynomial 0xEDB88320 reflected), of `count` zeros, then of `tail`.
std::uint32_t Crc32(std::uint32_t count, const std::string& tail) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint32_t i = 0; i < count; ++i) crc = table[crc & 0xFF] ^ (crc >> 8);
  for (const char byte : tail) {
    crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

struct WarmUpEntry {
  std::string name;
  std::uint16_t method;  // 8 deflated, 0 stored
  std::vector<std::uint8_t> packed;
  std::uint32_t size;
  std::uint32_t crc;
};

// The head of l2.ini: "Lineage2Ver413" in UTF-16LE, as a client's encrypted files begin.
std::string CipherMark() {
  std::string mark;
  for (const char c : std::string("Lineage2Ver413")) {
    mark += c;
    mark += '\0';
  }
  return mark;
}

// Counts and hashes each library as the page's reading does, keeping nothing.
class CountingSink final : public LibraryBytesSink {
 public:
  std::uint32_t Begin(std::optional<std::uint64_t> /*statedSize*/) override {
    sizes_.push_back(0);
    return static_cast<std::uint32_t>(sizes_.size() - 1);
  }
  void Take(const std::uint8_t* data, std::size_t size) override {
    sizes_.back() += size;
    hasher_.Update(data, size);
  }
  void End(bool /*whole*/) override {
    Sha256Digest digest{};
    hasher_.Finish(&digest);
  }
  std::uint64_t size(std::uint32_t number) const { return sizes_.at(number); }

 private:
  std::vector<std::uint64_t> sizes_;
  Sha256 hasher_;
};

// The fields a local header and the directory's header share, from the flags to the extra
// field's length.
void PutEntryFields(std::vector<std::uint8_t>& zip, const WarmUpEntry& entry) {
  constexpr std::uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
  Put16(zip, 0);  // flags
  Put16(zip, entry.method);
  Put16(zip, 0);  // time
  Put16(zip, kDosDate);
  Put32(zip, entry.crc);
  Put32(zip, static_cast<std::uint32_t>(entry.packed.size()));
  Put32(zip, entry.size);
  Put16(zip, static_cast<std::uint32_t>(entry.name.size()));
  Put16(zip, 0);  // extra field's length
}

}  // namespace

std::vector<std::uint8_t> WarmUpArchive() {
  const std::string mark = CipherMark();
  WarmUpEntry entries[] = {
      {"system/Core.dll", 8, DeflatedZeros<kWarmUpCoreSize>(), kWarmUpCoreSize,
       Crc32(kWarmUpCoreSize, "")},
      {"system/Engine.dll", 8, DeflatedZeros<kWarmUpEngineSize>(), kWarmUpEngineSize,
       Crc32(kWarmUpEngineSize, "")},
      {"system/l2.ini", 0, std::vector<std::uint8_t>(mark.begin(), mark.end()),
       static_cast<std::uint32_t>(mark.size()), Crc32(0, mark)},
  };
  std::vector<std::uint8_t> zip;
  std::vector<std::uint32_t> offsets;
  for (const WarmUpEntry& entry : entries) {
    offsets.push_back(static_cast<std::uint32_t>(zip.size()));
    Put32(zip, 0x04034B50);  // local file header
    Put16(zip, 20);          // version needed: 2.0, deflate
    PutEntryFields(zip, entry);
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), entry.packed.begin(), entry.packed.end());
  }
  const auto directory = static_cast<std::uint32_t>(zip.size());
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const WarmUpEntry& entry = entries[i];
    Put32(zip, 0x02014B50);  // central directory header
    Put16(zip, 20);          // made by: 2.0, MS-DOS
    Put16(zip, 20);          // version needed
    PutEntryFields(zip, entry);
    Put16(zip, 0);           // comment's length
    Put16(zip, 0);           // disk
    Put16(zip, 0);           // internal attributes
    Put32(zip, 0);           // external attributes
    Put32(zip, offsets[i]);
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
  }
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  Put32(zip, 0x06054B50);  // end of central directory
  Put16(zip, 0);           // this disk
  Put16(zip, 0);           // the directory's disk
  Put16(zip, static_cast<std::uint32_t>(std::size(entries)));  // entries on this disk
  Put16(zip, static_cast<std::uint32_t>(std::size(entries)));  // entries in all
  Put32(zip, directorySize);
  Put32(zip, directory);
  Put16(zip, 0);           // comment's length
  return zip;
}

bool WarmArchiveReading() {
  const std::vector<std::uint8_t> zip = WarmUpArchive();
  BufferSource bytes(zip.data(), zip.size());
  CountingSink sink;
  const ArchiveContents contents = ReadArchiveClients({&bytes}, kMaxArchiveEntrySize, &sink);
  if (contents.clients.size() != 1 || !contents.problems.empty()) return false;
  const ArchivedClient& client = contents.clients[0];
  return client.problems.empty() && client.core && client.engine.streamed &&
         client.core->streamed && sink.size(*client.engine.streamed) == kWarmUpEngineSize &&
         sink.size(*client.core->streamed) == kWarmUpCoreSize;
}

}  // namespace l2bi
