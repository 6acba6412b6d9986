// The scanner's output for people: a short block per client, aligned, read at a glance.
// Unlike the JSON line it is free to change.
#pragma once

#include <string>

#include "client/client_scan.h"
#include "client/client_json.h"

namespace l2bi {

// The client's folder, then indented lines for the protocol version (with the raw text
// when it says more than the digits), the engine's build date and time stamp, the build
// path, and one line per problem; every line ends in "\n". Bytes from the game's libraries
// are shown as the characters of the same number in UTF-8, control characters as \xNN, so
// that nothing in a library can steer the terminal.
std::string HumanBlock(const ClientFiles& files, const ClientFacts& facts);

}  // namespace l2bi
