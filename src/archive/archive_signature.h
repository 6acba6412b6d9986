// Telling the commonest archives by their first bytes alone, where only a file's head is at
// hand (ArchiveReader::Recognise decides what the scanner and the page read): a file inside
// an archive, named as an archive that is not opened. Pure logic over bytes; it reads no
// further than the head given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace l2bi {

enum class ArchiveFormat { kZip, kSevenZip, kRar4, kRar5, kTar, kCab, kGzip, kBzip2, kXz, kZstd };

// How many bytes of a file's head ArchiveSignature looks at, at most (tar's magic ends there).
constexpr std::size_t kArchiveSignatureSize = 262;

// The format whose signature `head` begins with (tar: whose magic lies at offset 257), or
// none. A head shorter than a signature does not match it. The compressed streams (gzip,
// bzip2, xz, zstd) are named as such: what they hold is known only once unpacked.
std::optional<ArchiveFormat> ArchiveSignature(const std::uint8_t* head, std::size_t size);

// A short name for people: "zip", "7z", "RAR 4", "RAR 5", "tar", "cab", "gzip", "bzip2",
// "xz", "zstd".
const char* ArchiveFormatName(ArchiveFormat format);

}  // namespace l2bi
