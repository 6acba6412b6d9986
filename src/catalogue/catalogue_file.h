// Reading a release catalogue written in TOML: the built-in file's format, and the format of
// the catalogues users add for their own builds.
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
//
// Nothing else is allowed, at the top or in an entry: a misspelt key is an error, not a fact
// silently dropped.
#pragma once

#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// Parses `text`, the contents of the file `fileName`, and appends its entries to `out` in the
// file's order, each with origin = fileName. On any error returns false, leaves `out` as it was
// and sets `error` to one line "FILE:LINE: what is wrong" (FILE being fileName as given, LINE
// the 1-based line of the offending value, or of its [[release]] header when a key is missing).
// A file with no entries is valid. `error` is untouched on success.
bool ParseCatalogue(const std::string& text, const std::string& fileName,
                    std::vector<Release>* out, std::string* error);

}  // namespace l2bi
