// The scanner's JSON line for one client, built natively from the same library as the
// scanner: what the page's "Copy JSON" must give for the same files.
//   scan_json_line ENGINE_FILE [CORE_FILE]
// The folder is the engine's folder, as the scanner reports a client given by its engine.
#include <cstdio>
#include <string>

#include "offline/client_scan.h"
#include "scanner/client_json.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: scan_json_line ENGINE_FILE [CORE_FILE]\n");
    return 2;
  }
  const std::string engine = argv[1];
  const std::string core = argc == 3 ? argv[2] : "";
  const std::size_t slash = engine.find_last_of('/');
  l2bi::ClientFiles files{slash == std::string::npos ? "." : engine.substr(0, slash), engine,
                          std::nullopt};
  if (!core.empty()) files.core = core;
  std::printf("%s\n", l2bi::ClientJsonLine(files, l2bi::ScanClientFiles(engine, core)).c_str());
  return 0;
}
