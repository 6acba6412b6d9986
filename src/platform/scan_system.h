// What the scanner needs of the operating system beyond threads (threads.h) and reading
// library files (library_file.h): the terminal, the console, and writing a file whole.
// POSIX in scan_system_posix.cpp, Windows in scan_system_windows.cpp. Paths are UTF-8 on
// Windows and bytes as given elsewhere.
#pragma once

#include <string>

namespace l2bi {

// True when standard error is a terminal (a person watches it), false for a pipe or file.
bool StandardErrorIsTerminal();

// Makes standard output carry bytes unchanged (Windows would turn LF into CR LF).
void UseBinaryStandardOutput();

// While it lives, a Windows console shows the program's UTF-8 output as such; the console's
// own code page is put back afterwards. Does nothing elsewhere.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned previous_ = 0;  // 0 when there is no console to restore
};

// Creates `path`, which must not exist yet, writes `bytes` to it and flushes them to the
// disk. False, with `error` set to a plain reason, on any failure; a file it created is
// then removed again.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error);

// Renames `from` to `to` in one step, replacing a file `to`. False, with `error` set, when
// that cannot be done (for example when `to` is a folder).
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

}  // namespace l2bi
