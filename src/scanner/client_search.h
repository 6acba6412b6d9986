// Finding clients on disk: a PATH argument is an engine library or a folder that is
// searched, recursively, for client folders.
#pragma once

#include <string>
#include <vector>

#include "client/client_json.h"

namespace l2bi {

struct ClientSearch {
  // False when the argument names nothing at all; `problems` then says why.
  bool exists = false;
  // The clients found, ordered by folder path (component by component).
  std::vector<ClientFiles> clients;
  // One line per path that could not be read, "PATH: reason", in the order met; the
  // search went on past each of them.
  std::vector<std::string> problems;
};

// `argument` as given on the command line (UTF-8 on Windows). A file (or a link to one) is
// a client's engine library, whatever its name, with the core library looked for beside
// it. A folder (or a link to one, when it is the argument itself) is searched: every folder
// below it, itself included, that holds a non-folder entry named Engine.dll in any mix of
// case is a client, its core library the entry named Core.dll in any case. Links to
// folders inside the search are not followed, so the search always ends. Paths in the
// result begin with `argument` as given.
ClientSearch FindClients(const std::string& argument);

}  // namespace l2bi
