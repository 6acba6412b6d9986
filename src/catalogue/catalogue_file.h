// Reading a release catalogue written in TOML: the built-in file's format, and the format of
// the catalogues users add for their own builds.
//
//   updated = 2026-12-15                    # optional: the catalogue's date (TOML date or string)
//
//   [[release]]
//   line = "Main"                           # required, a non-empty single-line string
//   name = "Gracia Epilogue"                # required, likewise
//   protocols = [146, 148, 152]             # required, non-empty, each 0..2147483647, no repeats
//   regions = ["NA", "RU"]                  # optional, non-empty single-line strings
//   built = ["2009-06-01", "2010-12-31"]    # optional, two days (strings or TOML dates), in order
//   sha256 = ["<64 hex digits>"]            # optional, either case; stored in lower case
//   confidence = "high"                     # required: high, medium or low
//   sources = ["..."]                       # required, non-empty single-line strings
//   disputes = ["Gracia Part 1"]            # optional: entries whose reading this one disputes
//
//   [[sign]]                                # a dated sign of one release of this file
//   line = "Main"                           # required: the release's line and name, as its
//   release = "Freya"                       #   entries write them
//   region = "KR"                           # optional, a non-empty single-line string
//   event = "test server"                   # required, a non-empty single-line string
//   date = "2010-01-20"                     # required: a day, or a month "2010-01" (string), or
//                                           #   a TOML date
//   uncertain = true                        # optional: the source marks the date uncertain
//   source = "https://..."                  # required, a non-empty single-line string
//
// Nothing else is allowed, at the top or in a table: a misspelt key is an error, not a fact
// silently dropped. An entry without `built` gets its window from the signs, as
// ComputeReleaseWindows says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// The largest catalogue file read, by the scanner and by the page alike: far more than any
// list of releases needs, and little enough that a wrong file (a disk image, an endless
// device) is an error, not a long wait.
constexpr std::uint32_t kMaxCatalogueFileSize = 16u * 1024u * 1024u;

// Parses `text`, the contents of the file `fileName`, and appends its entries to `out` in the
// file's order, each with origin = fileName and its window computed from the file's signs. On
// any error returns false, leaves `out` as it was and sets `error` to one line
// "FILE:LINE: what is wrong" (FILE being fileName as given, LINE the 1-based line of the
// offending value, or of its table's header when a key is missing): the first fault found,
// reading each table's keys in the order above. A file with no entries is valid. `error` is
// untouched on success.
bool ParseCatalogue(const std::string& text, const std::string& fileName,
                    std::vector<Release>* out, std::string* error);

}  // namespace l2bi
