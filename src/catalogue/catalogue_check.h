// Checking a catalogue file against every rule it is held to: what ParseCatalogue requires,
// and the rules that keep its facts sourced and its answers unambiguous. The built-in
// catalogue is checked so in the tests; users check their own files with --check-catalogue.
#pragma once

#include <string>
#include <vector>

namespace l2bi {

// Every fault of `text`, the contents of the file `fileName`, one line "FILE:LINE: what is
// wrong" each, in the file's order (of faults on one line, the format's first); empty when the
// file is clean. The faults are:
// - every fault of the format, worded as ParseCatalogue words it (a file with a TOML syntax
//   error yields that one fault alone);
// - a source of an entry or a sign that cannot be located: each must begin with
//   "owner/repo path @commit" (7 to 40 hex digits), an http:// or https:// address, or a
//   publication's name followed by its date in parentheses, "Name (2004-07-15)", "(2004-07)"
//   or "(2004)", the name not beginning with a lower-case letter;
// - confidence high without two locatable sources from different repositories, sites or
//   publications;
// - two entries of one line that share a protocol number, whose regions meet (an entry without
//   regions meets every region) and whose windows overlap (an end that is not set reaching
//   without bound), unless each names the other in its disputes;
// - a name in disputes that is no other entry of the same line.
std::vector<std::string> CheckCatalogue(const std::string& text, const std::string& fileName);

}  // namespace l2bi
