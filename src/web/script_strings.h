// Texts that cross between the page's script and its C entry points: those the script gives,
// which may be null, and the sentences it is given back, each kept where its entry point
// keeps it until the next. All UTF-8 and zero-terminated.
#pragma once

#include <string>

namespace l2bi {

// What the page says when the module has no memory left to make any other sentence.
constexpr char kOutOfMemory[] =
    "This tab ran out of memory: a web page has far less memory than a program has. "
    "l2buildinfo-scan reads the same files without that limit.";

// A text the script gave; null as "".
inline std::string GivenText(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

// The sentence `make` words, kept in `holder` until the next one; kOutOfMemory when even that
// cannot be made (the only way wording one fails).
template <typename Make>
const char* HeldSentence(std::string& holder, Make&& make) noexcept {
  try {
    holder = make();
    return holder.c_str();
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace l2bi
