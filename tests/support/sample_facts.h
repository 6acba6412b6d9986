// The facts of a client read whole, with the protocol number and link date a test needs:
// for tests of the answer made from facts, without reading any library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/client_facts.h"

namespace l2bi {

// An engine whose protocol text is `text` (or "Protocol N", or "label" without a number), and
// a core with a build path.
inline ClientFacts SampleFacts(std::optional<std::uint32_t> version,
                               std::optional<std::uint32_t> built,
                               std::optional<std::string> text = std::nullopt) {
  ClientFacts facts;
  facts.engine.protocolText =
      text ? *text : version ? "Protocol " + std::to_string(*version) : std::string("label");
  facts.engine.protocolVersion = version;
  facts.engine.buildTimestamp = built;
  facts.core.emplace();
  facts.core->inspected = true;
  facts.core->buildPath = "D:\\work\\UnTemplate.h";
  return facts;
}

}  // namespace l2bi
