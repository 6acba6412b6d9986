// Runs a program found on PATH with its arguments passed as they are (no shell), and
// collects what it writes to standard output.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace l2bi {

// Runs `argv` with `extraEnvironment` ("NAME=value") added to this process's environment.
// Its standard output when it exits with status 0; none when it cannot be started, is
// ended by a signal or exits with another status. Standard error is left as it is.
std::optional<std::string> CommandOutput(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& extraEnvironment = {});

}  // namespace l2bi
