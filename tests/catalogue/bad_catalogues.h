// Catalogue files that break the format, each with the one message ParseCatalogue gives for
// it: shared by the tests of ParseCatalogue and of CheckCatalogue, which words the same
// faults the same way.
#pragma once

#include <string>
#include <vector>

namespace l2bi {

// The smallest entry ParseCatalogue accepts, written so that a case can append a key to it
// (line 7 onward) or replace one of its lines.
constexpr const char* kEntry =
    "[[release]]\n"               // 1
    "line = \"Main\"\n"           // 2
    "name = \"Interlude\"\n"      // 3
    "protocols = [746]\n"         // 4
    "confidence = \"high\"\n"     // 5
    "sources = [\"a source\"]\n"; // 6

// kEntry followed by a sign of it (lines 7 to 13) that a case can change.
constexpr const char* kSignedEntry =
    "[[release]]\n"                                  // 1
    "line = \"Main\"\n"                              // 2
    "name = \"Interlude\"\n"                         // 3
    "protocols = [746]\n"                            // 4
    "confidence = \"high\"\n"                        // 5
    "sources = [\"a source\"]\n"                     // 6
    "[[sign]]\n"                                     // 7
    "line = \"Main\"\n"                              // 8
    "release = \"Interlude\"\n"                      // 9
    "region = \"NA\"\n"                              // 10
    "event = \"launch\"\n"                           // 11
    "date = \"2007-04-11\"\n"                        // 12
    "source = \"https://example.org/interlude\"\n";  // 13

// `text` with its first `from` replaced by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to);

// kEntry with `extra` after it.
std::string With(const std::string& extra);

struct BadCatalogue {
  const char* what;
  std::string text;
  std::string error;  // ParseCatalogue's message, the file named "releases.toml"
};

std::vector<BadCatalogue> BadCatalogues();

}  // namespace l2bi
