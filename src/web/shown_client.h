// What the page puts on screen for one client. A text read from a library can be as long as
// the file (a protocol text of 32 MiB is a valid client's, as far as the reading goes), and
// a tab that lays out such a text freezes or dies; so the page shows each long text cut,
// with its full length, while "Download info.txt" and "Copy JSON" keep every byte.
#pragma once

#include <cstddef>
#include <string>

#include "client/client_facts.h"
#include "client/client_identity.h"

namespace l2bi {

// How many characters of a text the page shows, and of the JSON line in its <details>.
constexpr std::size_t kShownCharacters = 300;
constexpr std::size_t kShownJsonLineCharacters = 2000;

// The first characters of a text and how many it has in all.
struct CutText {
  std::string start;           // the whole text when it was not cut
  std::size_t characters = 0;  // in the whole text
  bool cut = false;
};

// `text` in UTF-8: its first `limit` characters, never part of one, and the count of its
// characters (each byte that does not continue a UTF-8 sequence starts one).
CutText CutUtf8(const std::string& text, std::size_t limit);

// The client as the page shows it, as one JSON object:
//   {"facts": the JSON line (ClientJsonLine with `identity` and `withHashes`) with each text
//             longer than kShownCharacters cut to that many characters: paths,
//             protocolText, buildPath, each problem, and each library's pdbPath and
//             version strings;
//    "release": {"verdict": "one", "exact", "ambiguous", "dateFitsNone", "unknownNumber" or
//                "noVersion", "sentence": DescribeMatch's sentence};
//    "folderClaim": "L2EU-P447-D20240327: agrees with the files" (or what else holds), or
//                   null when the folder's name makes no claim;
//    "debugDates": {"engine", "core"}: each library's debug time stamp as an ISO date, or null;
//    "jsonLine": `jsonLine` cut to kShownJsonLineCharacters, or null when `jsonLine` is null;
//    "cut": {member: its characters in all, for each member of "facts" that was cut, and
//            "jsonLine" likewise; "problems": [characters in all, or null if whole, ...]
//            when a problem was cut; "libraries": {"engine": {member: characters}, "core":
//            ...} for the library texts cut}}
// Texts read from the libraries count one character per byte, as the JSON line shows them;
// the version strings, UTF-8 already, count as UTF-8.
std::string ShownClientJson(const ClientFiles& files, const ClientFacts& facts,
                            const ClientIdentity& identity, bool withHashes,
                            const std::string* jsonLine);

}  // namespace l2bi
