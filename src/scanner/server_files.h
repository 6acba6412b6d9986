// The servers' configurations named with --server, read whole before any client is scanned.
#pragma once

#include <string>
#include <vector>

#include "client/server_verdict.h"

namespace l2bi {

// The protocol numbers each of `files` accepts, in order. False at the first file that
// cannot be read or does not say what its server accepts: `error` is then one line,
// "FILE:LINE: what is wrong; what was expected" or "FILE: cannot be read: reason", and
// `servers` is left untouched.
bool ReadServerFiles(const std::vector<std::string>& files, std::vector<ServerConfiguration>* servers,
                     std::string* error);

}  // namespace l2bi
