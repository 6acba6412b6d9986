// Finding clients on disk: a PATH argument is an engine library or a folder that is
// searched, all the way down, for client folders.
#pragma once

#include <string>
#include <vector>

#include "client/client_facts.h"

namespace l2bi {

// A client as the search found it, with what the search could not settle about it.
struct FoundClient {
  ClientFiles files;
  // Sentences for the client's own problems, beside what the scan of its files finds: its
  // folder could not be listed, so a core library named in another case was not seen.
  std::vector<std::string> problems;
};

struct ClientSearch {
  // False only when the argument names nothing at all; `problems` then says so.
  bool exists = true;
  // The clients found, ordered by folder path (component by component, in byte order).
  std::vector<FoundClient> clients;
  // One line per path that could not be examined, "PATH: reason", in the order met: the
  // argument itself, a folder that cannot be read, an entry whose kind cannot be asked, a
  // client too deep to be opened. The search went on past each of them. A search with
  // problems may have missed clients.
  std::vector<std::string> problems;
};

// `argument` as given on the command line (UTF-8 on Windows). A file (or a link to one) is
// a client's engine library, whatever its name, with the core library looked for beside
// it. A folder (or a link to one, when it is the argument itself) is searched: every folder
// below it, itself included, that holds a non-folder entry named Engine.dll in any mix of
// case is a client, its core library the entry named Core.dll in any case (spelt exactly so,
// or else the first in byte order). Links to folders inside the search are not followed, so
// the search always ends. Paths in the result begin with `argument` as given.
ClientSearch FindClients(const std::string& argument);

}  // namespace l2bi
