// Arbitrary bytes read as a game server's configuration: the reader either says what is wrong
// or gives a list or a range that holds together, and never reads past the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/server_configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that a read past it is the sanitizer's finding.
  const std::vector<char> bytes(data, data + size);
  const std::string_view text(bytes.data(), bytes.size());
  l2bi::ServerProtocols protocols;
  std::string fault;
  if (!l2bi::ReadServerProtocols(text, &protocols, &fault)) {
    if (fault.empty() || !protocols.listed.empty() || protocols.line != 0) std::abort();
    return 0;
  }
  if (protocols.line == 0 || protocols.setting.empty()) std::abort();
  if (protocols.from.has_value() != protocols.to.has_value()) std::abort();
  if (protocols.from) {
    if (*protocols.from > *protocols.to || !protocols.listed.empty()) std::abort();
    if (!l2bi::AcceptsProtocol(protocols, *protocols.from) ||
        !l2bi::AcceptsProtocol(protocols, *protocols.to)) {
      std::abort();
    }
    return 0;
  }
  const std::vector<std::uint32_t>& listed = protocols.listed;
  if (listed.empty() || std::adjacent_find(listed.begin(), listed.end(),
                                           [](std::uint32_t a, std::uint32_t b) { return a >= b; }) !=
                            listed.end()) {
    std::abort();
  }
  for (const std::uint32_t number : listed) {
    if (!l2bi::AcceptsProtocol(protocols, number)) std::abort();
  }
  return 0;
}
