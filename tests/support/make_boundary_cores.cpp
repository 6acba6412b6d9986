// Writes the cores of BoundaryCores() for the tests that give them to the page and the exe:
// FOLDER/NAME.dll for each, and on standard output one line a core, "NAME<TAB>PATH", PATH
// being the build path every front end must read from it, or "-" for none.
//   make_boundary_cores FOLDER
#include <cstdio>
#include <fstream>

#include "support/boundary_cores.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_boundary_cores FOLDER\n");
    return 2;
  }
  for (const l2bi::BoundaryCore& core : l2bi::BoundaryCores()) {
    const std::string file = std::string(argv[1]) + "/" + core.name + ".dll";
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(core.bytes.data()), static_cast<std::streamsize>(core.bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "make_boundary_cores: %s: cannot be written\n", file.c_str());
      return 1;
    }
    std::printf("%s\t%s\n", core.name.c_str(), core.buildPath ? core.buildPath->c_str() : "-");
  }
  return 0;
}
