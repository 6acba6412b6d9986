// A protocol number written as a person or a server's configuration writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/protocol_version.h"

namespace l2bi {

// `text` read as decimal digits alone (no sign, no space) for a number from 0 to
// kMaxProtocolVersion; none for anything else, an empty text included.
inline std::optional<std::uint32_t> ReadProtocolNumber(std::string_view text) {
  // Ten digits hold kMaxProtocolVersion; more would overflow the sum below.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > kMaxProtocolVersion) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace l2bi
