#include "archive/archive_maker.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "oracle/command_output.h"

namespace l2bi {
namespace {

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void Append16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Append32(Bytes& out, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

void AppendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// RAR 5's variable-length integers: seven bits a byte, lowest first, the top bit set on every
// byte but the last.
void AppendVint(Bytes& out, std::uint64_t value) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(byte);
  } while (value != 0);
}

constexpr std::uint32_t kDosDate1980 = 0x0021;  // 1980-01-01: day 1, month 1, year 0

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = ::testing::TempDir() + "archive_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const Bytes& bytes) const {
  const std::filesystem::path full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

Bytes ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Bsdtar(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  // To a file, not to standard output: there bsdtar pads its output with zeros to a whole
  // block, and an archive would end with bytes that are not its own.
  const std::string output = folder.path() + "/.archive";
  std::vector<std::string> argv = {"bsdtar", "-c", "-f", output, "-C", folder.path()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (!CommandOutput(argv)) return Bytes();
  Bytes archive = folder.Read(".archive");
  std::remove(output.c_str());
  return archive;
}

Bytes MakeArchive(const std::vector<FileSpec>& files, const std::vector<std::string>& options) {
  ScratchFolder folder;
  std::vector<std::string> arguments = options;
  for (const FileSpec& file : files) {
    folder.Write(file.name, file.bytes);
    arguments.push_back(file.name);
  }
  return Bsdtar(folder, arguments);
}

Bytes StoredRar4(const std::vector<FileSpec>& files) {
  // Each block: HEAD_CRC (the low 16 bits of the CRC-32 of the rest of the header),
  // HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE, then the type's fields.
  const auto block = [](Bytes& out, const Bytes& afterCrc) {
    Append16(out, static_cast<std::uint16_t>(Crc32(afterCrc)));
    Append(out, afterCrc);
  };
  Bytes out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};  // the marker block
  Bytes main = {0x73};                                 // MAIN_HEAD
  Append16(main, 0);                                   // HEAD_FLAGS
  Append16(main, 13);                                  // HEAD_SIZE
  Append16(main, 0);                                   // HighPosAV
  Append32(main, 0);                                   // PosAV
  block(out, main);
  for (const FileSpec& file : files) {
    Bytes header = {0x74};                                            // FILE_HEAD
    Append16(header, 0x8200);  // LONG_BLOCK: data follows; UNICODE: the name is UTF-8
    Append16(header, static_cast<std::uint16_t>(32 + file.name.size()));  // HEAD_SIZE
    Append32(header, static_cast<std::uint32_t>(file.bytes.size()));  // PACK_SIZE
    Append32(header, static_cast<std::uint32_t>(file.bytes.size()));  // UNP_SIZE
    header.push_back(2);                                              // HOST_OS: Win32
    Append32(header, Crc32(file.bytes));                              // FILE_CRC
    Append32(header, kDosDate1980 << 16);                             // FTIME
    header.push_back(20);                                             // UNP_VER: 2.0
    header.push_back(0x30);                                           // METHOD: store
    Append16(header, static_cast<std::uint16_t>(file.name.size()));   // NAME_SIZE
    Append32(header, 0x20);                                           // ATTR: archive
    AppendText(header, file.name);
    block(out, header);
    Append(out, file.bytes);
  }
  Bytes end = {0x7B};    // ENDARC_HEAD
  Append16(end, 0x4000);  // HEAD_FLAGS
  Append16(end, 7);       // HEAD_SIZE
  block(out, end);
  return out;
}

Bytes StoredRar5(const std::vector<FileSpec>& files) {
  // Each header: CRC-32 of what follows it, the size of what follows the size, the fields.
  const auto header = [](Bytes& out, const Bytes& fields) {
    Bytes sized;
    AppendVint(sized, fields.size());
    Append(sized, fields);
    Append32(out, Crc32(sized));
    Append(out, sized);
  };
  Bytes out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
  Bytes main;
  AppendVint(main, 1);  // header type: main archive header
  AppendVint(main, 0);  // header flags
  AppendVint(main, 0);  // archive flags
  header(out, main);
  for (const FileSpec& file : files) {
    Bytes fields;
    AppendVint(fields, 2);                  // header type: file header
    AppendVint(fields, 0x0002);             // header flags: a data area follows
    AppendVint(fields, file.bytes.size());  // data size
    AppendVint(fields, 0x0004);             // file flags: the data's CRC-32 is given
    AppendVint(fields, file.bytes.size());  // unpacked size
    AppendVint(fields, 0x20);               // attributes: archive
    Append32(fields, Crc32(file.bytes));    // data CRC-32
    AppendVint(fields, 0);                  // compression: version 0, method 0 (store)
    AppendVint(fields, 0);                  // host OS: Windows
    AppendVint(fields, file.name.size());   // name length
    AppendText(fields, file.name);          // name, UTF-8
    header(out, fields);
    Append(out, file.bytes);
  }
  Bytes end;
  AppendVint(end, 5);  // header type: end of archive
  AppendVint(end, 0);  // header flags
  AppendVint(end, 0);  // end of archive flags
  header(out, end);
  return out;
}

Bytes StoredCab(const std::vector<FileSpec>& files) {
  constexpr std::uint32_t kHeaderSize = 36, kFolderSize = 8, kBlockLimit = 32768;
  Bytes data;
  for (const FileSpec& file : files) Append(data, file.bytes);
  std::uint32_t fileTable = 0;
  for (const FileSpec& file : files) fileTable += 16 + static_cast<std::uint32_t>(file.name.size()) + 1;
  const std::uint32_t blocks = static_cast<std::uint32_t>((data.size() + kBlockLimit - 1) / kBlockLimit);
  const std::uint32_t dataStart = kHeaderSize + kFolderSize + fileTable;
  const std::uint32_t total = dataStart + blocks * 8 + static_cast<std::uint32_t>(data.size());

  Bytes out = {'M', 'S', 'C', 'F'};         // CFHEADER.signature
  Append32(out, 0);                         // reserved1
  Append32(out, total);                     // cbCabinet
  Append32(out, 0);                         // reserved2
  Append32(out, kHeaderSize + kFolderSize);  // coffFiles
  Append32(out, 0);                         // reserved3
  out.push_back(3);                         // versionMinor
  out.push_back(1);                         // versionMajor
  Append16(out, 1);                         // cFolders
  Append16(out, static_cast<std::uint16_t>(files.size()));  // cFiles
  Append16(out, 0);                         // flags
  Append16(out, 0);                         // setID
  Append16(out, 0);                         // iCabinet

  Append32(out, dataStart);                             // CFFOLDER.coffCabStart
  Append16(out, static_cast<std::uint16_t>(blocks));    // cCFData
  Append16(out, 0);                                     // typeCompress: none

  std::uint32_t offset = 0;
  for (const FileSpec& file : files) {
    Append32(out, static_cast<std::uint32_t>(file.bytes.size()));  // CFFILE.cbFile
    Append32(out, offset);                                         // uoffFolderStart
    Append16(out, 0);                                              // iFolder
    Append16(out, kDosDate1980);                                   // date
    Append16(out, 0);                                              // time
    Append16(out, 0x20);                                           // attribs: archive
    AppendText(out, file.name);                                    // szName
    out.push_back(0);
    offset += static_cast<std::uint32_t>(file.bytes.size());
  }
  for (std::size_t at = 0; at < data.size(); at += kBlockLimit) {
    const std::size_t size = std::min<std::size_t>(kBlockLimit, data.size() - at);
    Append32(out, 0);                                // CFDATA.csum: none
    Append16(out, static_cast<std::uint16_t>(size));  // cbData
    Append16(out, static_cast<std::uint16_t>(size));  // cbUncomp
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return out;
}

Bytes SampleBytes(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  std::uint32_t state = 0x9E3779B9u ^ seed;
  for (std::size_t i = 0; i < size; ++i) {
    // Runs of repeated bytes among varied ones: every method has something to do.
    if (i % 64 < 40) {
      state = state * 1664525u + 1013904223u;
      bytes[i] = static_cast<std::uint8_t>(state >> 24);
    } else {
      bytes[i] = seed;
    }
  }
  return bytes;
}

std::uint32_t Crc32(const Bytes& bytes, std::size_t from, std::size_t to) {
  // CRC-32 as zip, RAR and gzip use it: reflected polynomial 0xEDB88320.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size() && i < to; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace l2bi
