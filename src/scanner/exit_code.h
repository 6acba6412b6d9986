// How a run of the scanner ends, for scripts that call it. Each part of a run says how it
// went, and the run ends with the most serious of them: a problem in one client does not
// hide a PATH that held none, and a later clean client does not hide either.
#pragma once

namespace l2bi {

// Declared from the least serious to the most; the values are the process's exit codes.
enum class ExitCode : int {
  kRead = 0,     // every client read, each with a protocol version
  kProblem = 1,  // some client (or folder, or the report) has a problem
  kUsage = 2,    // bad options, a catalogue or server's configuration that cannot be used,
                 // or a PATH that is missing or holds no client
};

// The more serious of two outcomes.
constexpr ExitCode Merge(ExitCode a, ExitCode b) { return a < b ? b : a; }

constexpr int ProcessExitCode(ExitCode code) { return static_cast<int>(code); }

}  // namespace l2bi
