// The protocol numbers a game server accepts, read from its own configuration file: the
// servers of the L2J family keep them in a Java properties file (game/config/Server.ini,
// config/GameServer.properties) as a list, AllowedProtocolRevisions = 267;268;271;273, or as
// a range, MinProtocolRevision = 656 and MaxProtocolRevision = 665.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2bi {

// One key and its value as java.util.Properties.load reads them, escapes resolved, with the
// line (from 1) its logical line starts on.
struct PropertyEntry {
  std::string key;
  std::string value;
  std::uint32_t line = 0;
};

// Every key of `bytes`, a properties file, in file order (a repeated key once per time). The
// syntax is Properties.load's: lines end in "\n", "\r\n" or "\r"; a line whose first
// character past blanks (space, tab, form feed) is '#' or '!' is a comment; a line ending in
// an odd number of backslashes goes on in the next, whose leading blanks are dropped; the key
// ends at the first '=', ':' or blank not escaped, and one '=' or ':' with blanks around it
// separates it from the value; \t \n \r \f and \uXXXX are escapes, and a backslash before any
// other character stands for that character. Other bytes pass through as they are: a UTF-8
// byte-order mark too, which the servers' Java readers keep as a character of the first line.
// False when an escape \u is not followed by four hex digits (the one fault Properties.load
// stops on): `fault` is then "LINE: what is wrong" and `entries` is left untouched.
bool ReadProperties(std::string_view bytes, std::vector<PropertyEntry>* entries,
                    std::string* fault);

// What a server's configuration says it accepts, and where it says it.
struct ServerProtocols {
  // The numbers of an AllowedProtocolRevisions list, each once, least first; for a range,
  // empty.
  std::vector<std::uint32_t> listed;
  // For a range, its two ends, each accepted with every number between; none for a list.
  std::optional<std::uint32_t> from, to;
  std::uint32_t line = 0;  // the line of the list's key, or of MinProtocolRevision
  // The setting as a person reads it: "AllowedProtocolRevisions = 148;152", or
  // "MinProtocolRevision = 656, MaxProtocolRevision = 665".
  std::string setting;
};

// Whether `protocols` accepts `number`.
bool AcceptsProtocol(const ServerProtocols& protocols, std::uint32_t number);

// The protocol numbers of `bytes`, a server's configuration file. A list is a value of
// decimal numbers separated by ';', blanks around each allowed and an empty piece passed over
// (as the servers pass it over); a range is two keys, each one decimal number, the first at
// most the second. A byte-order mark before a first line that is a comment changes nothing.
// Nothing is guessed: false when the file holds none of the keys, one of them directly after a
// byte-order mark (the servers do not see it), both a list and a range, a key twice with different values, one end of a range without the other, a
// value that is not what its key takes, or a number above 2147483647. `fault` is then
// "LINE: what is wrong; what was expected" (or "what is wrong" for a file without the keys)
// and `protocols` is left untouched.
bool ReadServerProtocols(std::string_view bytes, ServerProtocols* protocols, std::string* fault);

}  // namespace l2bi
