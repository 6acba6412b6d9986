// The catalogue that ships with the program: data/releases.toml, turned into C++ at build time
// by cmake/releases_to_cpp.py, so that neither the scanner nor the page needs a TOML reader to
// know it.
#pragma once

#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// The entries of data/releases.toml in the file's order, each with origin "built-in"; equal,
// field for field, to what ParseCatalogue makes of that file.
std::vector<Release> BuiltInReleases();

// The day the built-in catalogue was last brought up to date: "YYYY-MM-DD".
std::string BuiltInCatalogueDate();

}  // namespace l2bi
