// Turns the protocol text into the protocol version and announces it on the console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace l2bi {

constexpr std::uint32_t kMaxProtocolVersion = 2147483647;  // the largest signed 32-bit value

// Joins every ASCII digit of `text`, in text order, and reads them as one decimal number.
// None when the text holds no digit or the digits' value exceeds kMaxProtocolVersion.
std::optional<std::uint32_t> ReadProtocolVersion(const std::string& text);

// ReadProtocolVersion, announced on the console. When a number was read, writes "\n\tLineage 2 Protocol Version: <n>\n\n" to `console`, flushes
// it, and returns the number. When the text holds no digit, or the digits' value exceeds
// kMaxProtocolVersion, writes nothing and returns 0.
std::uint32_t ParseProtocolVersion(const std::string& text, std::FILE* console);

}  // namespace l2bi
