// The mark at the head of a client's encrypted files (l2.ini, the .dat tables, ...): the
// UTF-16LE text "Lineage2Ver" and three ASCII digits, also UTF-16LE, which name the
// cipher the rest of the file is encrypted with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace l2bi {

// How many bytes of a file's head the mark takes: 14 UTF-16 units.
constexpr std::size_t kFileCipherHeaderSize = 28;

// The cipher's number (413 for "Lineage2Ver413") when the first kFileCipherHeaderSize of
// the `size` bytes at `head` are exactly the mark; none when there are fewer bytes, the text
// differs, or a digit is not one of '0'..'9'. Bytes after the mark are not looked at.
std::optional<std::uint32_t> FileCipherNumber(const std::uint8_t* head, std::size_t size);

// The encrypted files are looked for directly in the client's folder and, for a client's
// root folder, directly in its subfolder of this name, in any case: true for that name.
bool IsSystemFolderName(const std::string& name);

// The same rule for a file by its path below the client's folder ('/'-separated, as an
// archive or a dropped folder names it): true for "name" and for "system/name" (the subfolder
// in any case), false for an empty path, a deeper one, or one that ends in a slash.
bool IsCipherFilePath(const std::string& below);

}  // namespace l2bi
