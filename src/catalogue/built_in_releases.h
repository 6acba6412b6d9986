// The catalogue that ships with the program: data/releases.toml, read at build time by the
// reader users' files go through (ReadCatalogueText, in cmake/catalogue_to_cpp) and written
// as C++ data, so that neither the scanner nor the page needs a TOML reader to know it.
#pragma once

#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// The entries of data/releases.toml in the file's order, each with origin "built-in" and its
// window computed at build time from the file's signs by ComputeReleaseWindows; equal, field
// for field, to what ParseCatalogue makes of that file.
std::vector<Release> BuiltInReleases();

// The catalogue's date, the file's `updated`: "YYYY-MM-DD".
std::string BuiltInCatalogueDate();

}  // namespace l2bi
