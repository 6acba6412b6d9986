// The scanner's lines on standard error.
#pragma once

#include <string>

namespace l2bi {

constexpr char kScannerName[] = "l2buildinfo-scan";

// One line on standard error, prefixed with the program's name. Control characters in the
// message (a path may hold a line break or an escape) are shown escaped, so that the line
// stays one line and nothing in it steers the terminal.
void Error(const std::string& message);

// The line for standard output that cannot be written, with the system's `reason`.
void OutputError(const std::string& reason);

// Writes `text` to standard output; on failure says so on standard error and returns false.
bool WriteOutput(const std::string& text);

}  // namespace l2bi
