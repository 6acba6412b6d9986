// Byte-buffer helpers for building fixtures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "image/pattern_search.h"

namespace l2bi {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  std::size_t size = 0;
  for (const Bytes& part : parts) size += part.size();
  Bytes all;
  all.reserve(size);
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The 14 bytes of "\UnTemplate.h" and its zero.
inline Bytes BuildPathPattern() {
  return Bytes(std::begin(kBuildPathPattern), std::end(kBuildPathPattern));
}

}  // namespace l2bi
