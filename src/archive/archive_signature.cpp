#include "archive/archive_signature.h"

#include <cstring>

namespace l2bi {
namespace {

struct Signature {
  ArchiveFormat format;
  std::size_t offset;
  std::size_t size;
  const char* bytes;
};

constexpr Signature kSignatures[] = {
    {ArchiveFormat::kZip, 0, 4, "PK\x03\x04"},   // local file header
    {ArchiveFormat::kZip, 0, 4, "PK\x05\x06"},   // end of central directory: an empty zip
    {ArchiveFormat::kZip, 0, 4, "PK\x07\x08"},   // the marker that starts a split zip
    {ArchiveFormat::kSevenZip, 0, 6, "7z\xBC\xAF\x27\x1C"},
    {ArchiveFormat::kRar4, 0, 7, "Rar!\x1A\x07\x00"},
    {ArchiveFormat::kRar5, 0, 8, "Rar!\x1A\x07\x01\x00"},
    {ArchiveFormat::kCab, 0, 8, "MSCF\0\0\0\0"},  // CFHEADER.signature, reserved1
    {ArchiveFormat::kGzip, 0, 3, "\x1F\x8B\x08"},  // magic, CM = deflate
    {ArchiveFormat::kXz, 0, 6, "\xFD" "7zXZ\0"},
    {ArchiveFormat::kZstd, 0, 4, "\x28\xB5\x2F\xFD"},  // frame magic 0xFD2FB528
    {ArchiveFormat::kTar, 257, 5, "ustar"},  // POSIX "ustar\0" and GNU "ustar  "
};

}  // namespace

std::optional<ArchiveFormat> ArchiveSignature(const std::uint8_t* head, std::size_t size) {
  for (const Signature& signature : kSignatures) {
    if (signature.offset <= size && signature.size <= size - signature.offset &&
        std::memcmp(head + signature.offset, signature.bytes, signature.size) == 0) {
      return signature.format;
    }
  }
  // bzip2: "BZh" and the block size, '1' to '9' (hundreds of kilobytes).
  if (size >= 4 && std::memcmp(head, "BZh", 3) == 0 && head[3] >= '1' && head[3] <= '9') {
    return ArchiveFormat::kBzip2;
  }
  return std::nullopt;
}

const char* ArchiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip: return "zip";
    case ArchiveFormat::kSevenZip: return "7z";
    case ArchiveFormat::kRar4: return "RAR 4";
    case ArchiveFormat::kRar5: return "RAR 5";
    case ArchiveFormat::kTar: return "tar";
    case ArchiveFormat::kCab: return "cab";
    case ArchiveFormat::kGzip: return "gzip";
    case ArchiveFormat::kBzip2: return "bzip2";
    case ArchiveFormat::kXz: return "xz";
    case ArchiveFormat::kZstd: return "zstd";
  }
  return "archive";
}

}  // namespace l2bi
