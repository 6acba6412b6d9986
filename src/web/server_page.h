// What the page says about a game server's configuration given to it, and its answers to the
// protocol numbers a person types in its number box: the scanner's --server and --protocol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/release.h"
#include "client/server_verdict.h"

namespace l2bi {

// The configuration of the file `name` from what the catalogue module read of it
// (l2bi_server_numbers and l2bi_server_setting): false when the numbers are not such a
// reading, `server` then left untouched.
bool ServerFromNumbers(const std::string& name, const std::uint32_t* numbers, std::uint32_t count,
                       const std::string& setting, ServerConfiguration* server);

// What each client is held against: "Each client is held against Server.ini:68
// AllowedProtocolRevisions = 148;152."
std::string ServerInForce(const ServerConfiguration& server);

// A configuration that does not say what its server accepts: the fault as the scanner words
// it after "FILE:" (l2bi_server_fault), and that none is in force.
std::string ServerRefused(const std::string& name, const std::string& fault);

// A configuration file the page did not read: larger than kMaxServerFileSize when
// `browserReason` is empty, else one the browser could not read; worded as the scanner
// words it, and that no configuration is in force.
std::string ServerNotRead(const std::string& name, const std::string& browserReason);

// The answers to the numbers of `text` (ReadProtocolNumbers), as one JSON object:
//   {"error": why the text cannot be asked about, or "",
//    "announcement": the answers' sentences in one, for a screen reader,
//    "answers": [{"sentence": "protocol 273: 2 releases", "known": bool,
//                 "releases": [{"title": name and confidence, "protocols": "protocols 267,
//                               268", "window": "built 2009-02-15 … 2013-06-30" or what
//                               stands for none,
//                               "basis": ["from: …", "to: …"], "sourcesTitle": "2 sources",
//                               "sources": ShownSources}],
//                 "nextSteps": [sentence]}]}
std::string ProtocolAnswersJson(std::string_view text, const std::vector<Release>& catalogue);

}  // namespace l2bi
