// What the page's catalogue module calls for a game server's configuration: the file read by
// the scanner's own reader (ReadServerProtocols), and what it accepts handed on to the main
// module as numbers. In the module that reads the person's own files, loaded only when one is
// given, so that the page's first load carries no reader of them. A C interface, called by
// name from the page's script; nothing thrown leaves it.
#pragma once

#include <cstdint>

namespace l2bi {

// One file's reading, owned by the page until it hands it back.
struct WebServerReading;

}  // namespace l2bi

extern "C" {

// Reads the `size` bytes at `bytes` as a server's configuration. Null only when the module
// has no memory even for the answer.
l2bi::WebServerReading* l2bi_read_server(const std::uint8_t* bytes, std::uint32_t size) noexcept;

// What is wrong with the file as the scanner says it after "FILE:" ("3: AllowedProtocolRevisions
// holds …; expected …", or " no AllowedProtocolRevisions, …" for the whole file), or "" when
// it was read or the reading stopped.
const char* l2bi_server_fault(const l2bi::WebServerReading* reading) noexcept;

// Why the reading stopped (the module ran out of memory), or "".
const char* l2bi_server_problem(const l2bi::WebServerReading* reading) noexcept;

// What it accepts, for l2bi_set_server: the key's line, 1 for a range (0 for a list), the
// range's two ends (0 for a list), then the list's numbers; and how many numbers that is. Null
// and 0 on a fault.
const std::uint32_t* l2bi_server_numbers(const l2bi::WebServerReading* reading) noexcept;
std::uint32_t l2bi_server_numbers_count(const l2bi::WebServerReading* reading) noexcept;

// The setting as a person reads it ("AllowedProtocolRevisions = 148;152"); "" on a fault.
const char* l2bi_server_setting(const l2bi::WebServerReading* reading) noexcept;

void l2bi_free_server_reading(l2bi::WebServerReading* reading) noexcept;

}  // extern "C"
