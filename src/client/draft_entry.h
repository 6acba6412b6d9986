// A catalogue entry for a client whose release is not settled: every fact its files gave, in
// the catalogue's own TOML, with only what a person must source left to fill in. Until that
// is filled in, the catalogue's reader refuses the entry and says what to fill.
#pragma once

#include <string>

#include "client/client_answer.h"
#include "client/client_facts.h"

namespace l2bi {

// How far the draft's `built` window reaches on each side of the engine's link day.
constexpr std::uint32_t kDraftWindowDays = 30;

// One [[release]] table, preceded by comments that name the client's place and its facts
// as the answer words them, and ending in "\n": `line`, `name` and `sources` empty, the
// protocol version (an empty list when none was read), the regions the folder name claims,
// a `built` window around the link day, the engine's SHA-256 when it was taken, and a low
// confidence. For a client whose engine's SHA-256 the catalogue already lists for its one
// release, no entry: one comment line that says so. The scanner's --draft-entry and the
// page's "Copy catalogue entry" give this text.
std::string DraftEntry(const ClientFacts& facts, const ClientAnswer& answer,
                       const std::string& folder);

}  // namespace l2bi
