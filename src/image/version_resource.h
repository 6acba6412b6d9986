// The version resource of a loaded 32-bit PE image (VS_VERSIONINFO): three of the strings
// of its first string table, which name the file's and the product's versions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/data_directory.h"
#include "image/image_extent.h"
#include "memory/memory_view.h"

namespace l2bi {

// Each value as UTF-8, converted from the resource's UTF-16LE: a lone surrogate becomes
// U+FFFD, and a value ends at its zero or at its stated length, whichever comes first.
// None when the resource, its "StringFileInfo" block, its first string table or that key
// is missing, or when the bytes on the way to it are malformed. An empty value is "".
struct VersionStrings {
  std::optional<std::string> fileVersion;
  std::optional<std::string> productVersion;
  std::optional<std::string> productName;
};

// Reads the resource tree `resourceDirectory` (DataDirectory[2]) of the image that lies at
// `extent` in `image`: type RT_VERSION (16), its first name, that name's first language,
// the data entry there (its OffsetToData an RVA). The walk takes exactly these three steps,
// so a directory that points back to itself cannot make it loop, and a directory's entries
// are looked at only as far as `image` holds them (Holds), whatever their count claims.
// Never reads outside what `image` can read or past the image; never fails otherwise (what
// cannot be read gives none).
VersionStrings ReadVersionStrings(const MemoryView& image, ImageExtent extent,
                                  DataDirectory resourceDirectory);

}  // namespace l2bi
