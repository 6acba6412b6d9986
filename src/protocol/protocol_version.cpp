#include "protocol/protocol_version.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace l2bi {
namespace {

std::string KeepDigits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    // A plain char is signed here, as in the client's own code: bytes from 0x80 up are
    // negative and never digits, whatever the code page would make of them.
    const auto value = static_cast<signed char>(c);
    if (value >= '0' && value <= '9') digits.push_back(c);
  }
  return digits;
}

// Decimal conversion with the bound of a signed 32-bit integer on every platform, also
// where long is 64 bits wide and strtol alone would accept more.
std::uint32_t ToVersion(const std::string& digits) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  if (end == digits.c_str()) throw std::invalid_argument("no digit in the protocol text");
  if (errno == ERANGE || value > static_cast<long>(kMaxProtocolVersion)) {
    throw std::out_of_range("protocol version above 2147483647");
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> ReadProtocolVersion(const std::string& text) {
  try {
    return ToVersion(KeepDigits(text));
  } catch (...) {
    return std::nullopt;
  }
}

std::uint32_t ParseProtocolVersion(const std::string& text, std::FILE* console) {
  const std::optional<std::uint32_t> version = ReadProtocolVersion(text);
  if (!version) return 0;
  std::fprintf(console, "\n\tLineage 2 Protocol Version: %u\n\n", *version);
  // The run ends by terminating the process, which skips the runtime's final flush:
  // without this, a redirected standard output would never receive the line.
  std::fflush(console);
  return *version;
}

}  // namespace l2bi
