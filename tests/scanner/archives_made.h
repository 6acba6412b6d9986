// Archives made for the tests that read clients inside them (the scanner's and the page's):
// tests/archive/archive_of.py run as a shell would, and the set of broken archives both hold
// their readers to.
#pragma once

#include <string>

namespace l2bi {

// archive_of.py WHAT OUTPUT FROM: an archive of the folder FROM in the format WHAT, or one of
// its broken archives around the file FROM; the folders above OUTPUT are made first. False
// when the script failed.
bool ArchiveOf(const std::string& what, const std::string& output, const std::string& from);

// Writes into the folder `bad`: link, twice, climbing, absolute, control, bomb and nested
// around the library `engine` (archive_of.py's kinds); encrypted.zip, the entries
// `encrypted` (paths below the folder `clients`, separated by spaces) encrypted with a
// password; method.zip, `zip` with every entry's compression method set to one no reader here
// knows (97, WavPack); truncated.zip, the first half of `zip`; truncated.7z, `sevenZip`
// without its last 40 bytes. Fails the test (fatally) when one cannot be made.
void WriteBadArchives(const std::string& bad, const std::string& engine, const std::string& clients,
                      const std::string& encrypted, const std::string& zip,
                      const std::string& sevenZip);

}  // namespace l2bi
