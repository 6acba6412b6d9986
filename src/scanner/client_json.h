// The scanner's machine output: one client as one line of JSON. The member names and
// types are a contract with scripts and do not change.
#pragma once

#include <optional>
#include <string>

#include "offline/client_scan.h"

namespace l2bi {

// Where a client's libraries were found, as the user gave or the search found them.
struct ClientFiles {
  std::string folder;
  std::string engine;
  std::optional<std::string> core;
};

// {"folder","engine","core","protocolText","protocolVersion","buildTimestamp","buildDate",
// "buildPath","problems"} in that order, with no line end. Texts read out of the game's
// libraries have no known code page: each byte becomes the character of the same number,
// so nothing is lost. Paths are taken as UTF-8; a byte sequence that is not is replaced
// by U+FFFD rather than stopping the output.
std::string ClientJsonLine(const ClientFiles& files, const ClientFacts& facts);

// Each byte of `bytes` as the Unicode character of the same number, in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);

}  // namespace l2bi
