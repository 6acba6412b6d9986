// What the scanner needs of the operating system beyond the standard library: threads
// (mingw's win32 thread model has no std::thread), the terminal, and writing a file whole.
// POSIX in scan_platform_posix.cpp, Windows in src/platform/scan_platform_windows.cpp. Paths
// are UTF-8 on Windows and bytes as given elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace l2bi {

// The scanner's own entry point, called by the platform's main with the arguments in
// UTF-8 (Windows) or as given (POSIX); returns the exit code.
int RunScanner(const std::vector<std::string>& arguments);

// The number of processors this process may run on; at least 1.
unsigned ProcessorCount();

// Calls `work(i)` for every i from 0 to count - 1, on up to `jobs` threads at once, and
// returns when every call has returned. `work` must be safe to call concurrently.
void RunParallel(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work);

// True when standard error is a terminal (a person watches it), false for a pipe or file.
bool StandardErrorIsTerminal();

// Makes standard output carry bytes unchanged (Windows would turn LF into CR LF).
void UseBinaryStandardOutput();

// Creates `path`, which must not exist yet, writes `bytes` to it and flushes them to the
// disk. False, with `error` set to a plain reason, on any failure; a file it created is
// then removed again.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error);

// Renames `from` to `to` in one step, replacing a file `to`. False, with `error` set, when
// that cannot be done (for example when `to` is a folder).
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

}  // namespace l2bi
