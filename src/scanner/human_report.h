// The scanner's output for people: a short block per client, aligned, read at a glance, and
// one line per release when the catalogue is listed. It lays out what the answer says and
// words nothing of its own; unlike the JSON lines it is free to change.
#pragma once

#include <string>
#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "client/protocol_query.h"

namespace l2bi {

// The client's folder, then indented lines, each a label and a value:
// - "release": the one release, with how it matched on the line below; or the sentence that
//   says why there is not exactly one, followed by a "candidate" line per release it may be,
//   best fit first, each with how it matched below it, and, when `withSources`, a "source"
//   line per source;
// - a "ruled out" line per release of the same number that the build date rules out, and why;
// - a "hint" line per hint, and a "server" line per server's configuration with its verdict;
// - the answer's facts in its order (a missing fact with the problem that stopped it);
// - one "problem" line per problem, and one "next" line per next step.
// Every line ends in "\n". Control characters anywhere are shown as \xNN, so that nothing in
// a library, a path or a catalogue can steer the terminal.
std::string HumanBlock(const std::string& folder, const ClientAnswer& answer, bool withSources);

// One catalogue entry, ending in "\n": "Main · Gracia Epilogue · protocols 146, 148, 152 ·
// NA, RU · built 2008-10-25 … 2011-08-24 · high", then how many engine hashes it lists, if
// any; then, indented, the signs each computed end of its window rests on.
std::string HumanReleaseLine(const Release& release);

// A protocol number asked about: the query's sentence, then for each release a "release"
// line (name, regions, confidence), its "protocol" numbers, its "window" with the signs each
// computed end rests on, and a "source" line per source; then a "next" line per next step.
std::string HumanProtocolBlock(const ProtocolQuery& query);

// The heading of a catalogue file's entries when the catalogue in force is listed:
// "built-in catalogue: 180 releases (2026-12-15)" or "FILE: 3 releases".
std::string HumanCatalogueHeading(const std::string& origin, std::size_t releases,
                                  const std::string& date);

}  // namespace l2bi
