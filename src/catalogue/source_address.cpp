#include "catalogue/source_address.h"

#include <cstddef>
#include <string>

#include "report/plain_text.h"

namespace l2bi {
namespace {

bool IsAddressCharacter(char c) {
  // RFC 3986's unreserved and reserved characters, and '%' for escapes.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : std::string("-._~:/?#[]@!$&'()*+,;=%")) {
    if (c == allowed) return true;
  }
  return false;
}

// How long the "https://" or "http://" a source begins with is; 0 for neither.
std::size_t SchemeLength(const std::string& source) {
  if (source.rfind("https://", 0) == 0) return 8;
  if (source.rfind("http://", 0) == 0) return 7;
  return 0;
}

// What a host name runs over: everything up to the path, the port, the query, the fragment or
// a blank.
bool IsHostCharacter(char c) {
  switch (c) {
    case '/': case ':': case '?': case '#':
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string SourceAddress(const std::string& source) {
  const std::size_t scheme = SchemeLength(source);
  if (scheme == 0) return std::string();
  std::size_t run = scheme;
  while (run < source.size() && IsAddressCharacter(source[run])) ++run;
  // An address ends at a space or the end; any other character after it ('"', '<') means
  // this is not one.
  if (run < source.size() && source[run] != ' ') return std::string();
  // "https://host/page: what it says": the colon before the words is not the address's.
  std::size_t end = run;
  while (end > scheme && (source[end - 1] == ':' || source[end - 1] == ',' ||
                          source[end - 1] == '.' || source[end - 1] == ';')) {
    --end;
  }
  if (end == scheme) return std::string();
  return source.substr(0, end);
}

std::string SourceHost(const std::string& source) {
  const std::size_t scheme = SchemeLength(source);
  if (scheme == 0) return std::string();
  std::size_t end = scheme;
  while (end < source.size() && IsHostCharacter(source[end])) ++end;
  std::size_t from = scheme;
  if (source.compare(from, 4, "www.") == 0 && end > from + 4) from += 4;
  return AsciiLowerCase(source.substr(from, end - from));
}

}  // namespace l2bi
