// The catalogue of releases a run matches clients against: the one built into the program,
// then the user's own file, then the files named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// The largest catalogue file read: far more than any list of releases needs, and little
// enough that a wrong file (a disk image, an endless device) is an error, not a long wait.
constexpr std::size_t kMaxCatalogueFileSize = 16u * 1024u * 1024u;

// The user's own catalogue: releases.toml in the l2buildinfo folder of the user's
// configuration folder (see UserConfigFolder); none when the system names no such folder.
// Whether the file exists is not asked.
std::optional<std::string> UserCatalogueFile();

// The catalogue in force: BuiltInReleases(), then the entries of `userFile` when it is given
// and a file by that name exists, then those of each of `files` in order, each entry with
// the path it came from as its origin. False when a file holds an error, or cannot be read
// (a missing `files` entry included; a missing `userFile` is no error): `error` is then one
// line for standard error, "FILE:LINE: what is wrong" or "FILE: cannot be read: reason",
// and `catalogue` is left as it was.
bool LoadCatalogue(const std::optional<std::string>& userFile,
                   const std::vector<std::string>& files, std::vector<Release>* catalogue,
                   std::string* error);

}  // namespace l2bi
