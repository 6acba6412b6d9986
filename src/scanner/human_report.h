// The scanner's output for people: a short block per client, aligned, read at a glance, and
// one line per release when the catalogue is listed. Unlike the JSON lines it is free to
// change.
#pragma once

#include <string>

#include "catalogue/release.h"
#include "client/client_facts.h"
#include "client/client_identity.h"

namespace l2bi {

// The client's folder, then indented lines, each a label and a value:
// - "release": the one release the files fit, or the sentence that says why there is not
//   exactly one, followed by a "candidate" line per release they may be, best fit first; an
//   exact match by the engine's SHA-256 says so;
// - "protocol" (with the raw text when it says more than the digits), "built" (the engine's
//   link date and time stamp), "build path";
// - "folder name": the claim of the client folder's name (or a parent's) when the files
//   agree with it (a disagreement is among the problems);
// - "file cipher": the cipher numbers of the system folder's files, each with its count;
// - for each library that has them, its PDB path with the debug entry's date, its version
//   strings and, when `withHashes`, its SHA-256;
// - one "problem" line per problem.
// Every line ends in "\n". Bytes from the game's libraries are shown as the characters of
// the same number in UTF-8, and control characters anywhere as \xNN, so that nothing in a
// library, a path or a catalogue can steer the terminal.
std::string HumanBlock(const ClientFiles& files, const ClientFacts& facts,
                       const ClientIdentity& identity, bool withHashes);

// One catalogue entry on one line, ending in "\n": "Main · Gracia Epilogue · protocols 146,
// 148, 152 · NA, RU · built 2008-10-25 to 2011-08-24 · high", then how many engine hashes
// it lists, if any, and where it came from unless it is built in.
std::string HumanReleaseLine(const Release& release);

}  // namespace l2bi
