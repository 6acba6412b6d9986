// A user's catalogue as it passes between the page's two WebAssembly modules: the catalogue
// module, loaded only when a person gives the page a releases.toml, reads the file with the
// scanner's own ParseCatalogue; the main module, which has no TOML reader, takes the releases
// it made as these bytes. Every field of every Release goes across, so the main module matches
// clients against exactly what the parser made of the file.
//
// The bytes, all numbers little-endian: a count (32 bits) of releases, then each release's
// fields in the order Release declares them. A text is its length (32 bits) and its bytes; a
// list is its count (32 bits) and its items; a value that may be absent is one byte (0 absent,
// 1 present) and then the value; the confidence is one byte (Confidence's value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

std::string ReleaseRecords(const std::vector<Release>& releases);

// Appends the releases in the `size` bytes at `bytes` to `out`. False, with `out` untouched,
// when the bytes are not such records, end early or go on after the last release.
bool ReadReleaseRecords(const std::uint8_t* bytes, std::size_t size, std::vector<Release>* out);

}  // namespace l2bi
