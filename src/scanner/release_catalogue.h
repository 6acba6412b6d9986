// The catalogue of releases a run matches clients against: the one built into the program,
// then the user's own file, then the files named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_file.h"  // kMaxCatalogueFileSize
#include "catalogue/release.h"

namespace l2bi {

// The user's own catalogue: releases.toml in the l2buildinfo folder of the user's
// configuration folder (see UserConfigFolder); none when the system names no such folder.
// Whether the file exists is not asked.
std::optional<std::string> UserCatalogueFile();

// The catalogue in force: BuiltInReleases(), then the entries of `userFile` when it is given
// and a file by that name exists, then those of each of `files` in order, each entry with
// the path it came from as its origin. False when a file holds an error, or one of `files`
// cannot be read (a missing one included): `error` is then one line for standard error,
// "FILE:LINE: what is wrong" or "FILE: cannot be read: reason", and `catalogue` is left as
// it was. `userFile` is a place the user never named: when it exists but cannot be read (a
// folder on the way this user may not enter, say), a warning says so and the catalogue goes
// on without it. A file that is read but breaks a rule --check-catalogue holds it to (a
// source that cannot be located, say) is used, with a warning "FILE:LINE: what is wrong (its
// entries are used all the same)" for each fault. `warnings` is set on success: one line for
// standard error each, in the files' order.
bool LoadCatalogue(const std::optional<std::string>& userFile,
                   const std::vector<std::string>& files, std::vector<Release>* catalogue,
                   std::string* error, std::vector<std::string>* warnings);

}  // namespace l2bi
