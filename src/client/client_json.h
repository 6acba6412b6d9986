// The machine output of the scanner and the page: one client as one line of JSON. The
// member names and types are a contract with scripts and do not change.
#pragma once

#include <optional>
#include <string>

#include "client/client_facts.h"

namespace l2bi {

// {"folder","engine","core","protocolText","protocolVersion","buildTimestamp","buildDate",
// "buildPath","problems"} in that order, with no line end. Texts read out of the game's
// libraries have no known code page: each byte becomes the character of the same number,
// so nothing is lost. Paths are taken as UTF-8; a byte sequence that is not is replaced
// by U+FFFD rather than stopping the output.
std::string ClientJsonLine(const ClientFiles& files, const ClientFacts& facts);

// Each byte of `bytes` as the Unicode character of the same number, in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);

}  // namespace l2bi
