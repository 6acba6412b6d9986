// The catalogue that ships with the program: data/releases.toml, transcribed into C++ data at
// build time by cmake/releases_to_cpp.py, so that neither the scanner nor the page needs a
// TOML reader to know it.
#pragma once

#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// The entries of data/releases.toml in the file's order, each with origin "built-in" and its
// window computed from the file's signs by ComputeReleaseWindows; equal, field for field, to
// what ParseCatalogue makes of that file.
std::vector<Release> BuiltInReleases();

// The catalogue's date, the file's `updated`: "YYYY-MM-DD".
std::string BuiltInCatalogueDate();

}  // namespace l2bi
