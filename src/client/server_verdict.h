// Whether a game server accepts a client: what the server's configuration file says it
// accepts, held against the client's protocol number, with the catalogue's releases of the
// numbers it accepts, so that a person whose client is refused knows which one to get.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/release.h"
#include "protocol/server_configuration.h"

namespace l2bi {

// The largest configuration file read: a server's Server.ini is a few kilobytes; anything
// this large is the wrong file.
constexpr std::uint32_t kMaxServerFileSize = 4u * 1024u * 1024u;

// A server's configuration as given to the program.
struct ServerConfiguration {
  std::string file;  // as named by the person: "game/config/Server.ini"
  ServerProtocols protocols;
};

struct ServerVerdict {
  std::string file;             // as in the configuration
  std::uint32_t line = 0;       // of the key that says what it accepts
  std::optional<bool> accepts;  // none when the client gives no protocol number
  std::vector<std::uint32_t> listed;             // as in ServerProtocols
  std::optional<std::uint32_t> from, to;         // as in ServerProtocols
  std::vector<const Release*> releases;  // of the numbers it accepts, in catalogue order
  // For people, after the label "server": "accepts protocol 152 (Server.ini:68
  // AllowedProtocolRevisions = 148;152)", or "refuses protocol 152: it accepts 267, 268,
  // 271, 273, the numbers of Main · High Five (NA, protocols 267, 268) and … (Server.ini:68)".
  std::string text;
};

// The verdict of `server` on a client of `protocol` (none: not known). The releases point
// into `catalogue`, which must outlive the verdict.
ServerVerdict JudgeServer(const ServerConfiguration& server, std::optional<std::uint32_t> protocol,
                          const std::vector<Release>& catalogue);

// The line of the client's problems for a refused client: "the server's configuration
// Server.ini refuses protocol 152".
std::string ServerRefusalProblem(const ServerVerdict& verdict, std::uint32_t protocol);

}  // namespace l2bi
