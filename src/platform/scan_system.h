// What the scanner needs of the operating system beyond threads (threads.h), reading
// library files (library_file.h) and finding them (folder_walk.h): the terminal, the
// console, standard output, telling files apart, the user's configuration folder, reading a
// small file and writing a file whole. POSIX in scan_system_posix.cpp, Windows in
// scan_system_windows.cpp. Paths are UTF-8 on Windows and bytes as given elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace l2bi {

// True when standard error is a terminal (a person watches it), false for a pipe or file.
bool StandardErrorIsTerminal();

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

// On Windows, when the program has a console window of its own (it was started from the file
// manager, a folder dropped onto it, and the window closes when it ends) and standard input
// is that console: says "Press Enter to close this window." on standard error and waits for a
// line, so that the answer can be read. Never waits when another process shares the console
// (a command prompt that started it) or when standard input is not a console. Does nothing
// on POSIX.
void KeepOwnConsoleOpen();

// Writes `bytes` to standard output unchanged and at once, with no buffer in between, so
// that the first failure is known at the write that met it. False, with `error` set to the
// system's reason ("No space left on device"), when they could not all be written. On
// POSIX a reader that has gone away ends the process by SIGPIPE, as for any other tool in a
// pipeline.
bool WriteStandardOutput(const std::string& bytes, std::string* error);

// Which file a path leads to, its links followed: the device and inode on POSIX, the volume
// serial number and file index on Windows. Two paths lead to the same file exactly when
// their identities are equal (hard links included).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
};

// False, with `identity` untouched, when `path` leads to nothing that can be asked.
bool IdentifyFile(const std::string& path, FileIdentity* identity);

// Creates `path`, which must not exist yet, writes `bytes` to it and flushes them to the
// disk. When `replacing` is an existing file, the new one gets its permission bits (and,
// where the system allows it, its owner and group) on POSIX, so that a report the new file
// will replace stays as private as it was; otherwise, and on Windows, it gets what a new
// file gets there. False, with `error` set to a plain reason, on any failure; a file it
// created is then removed again.
bool WriteNewFile(const std::string& path, const std::string& bytes, const std::string& replacing,
                  std::string* error);

// Renames `from` to `to` in one step, replacing a file `to`. False, with `error` set, when
// that cannot be done (for example when `to` is a folder).
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

// The folder that holds the user's own configuration: on POSIX $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config when HOME is set and not empty; on Windows %APPDATA%.
// None when the environment names no such folder. Whether the folder exists is not asked.
std::optional<std::string> UserConfigFolder();

// `path` made absolute against the current folder, with "." and ".." names resolved as text
// (links are not followed, so "a/link/.." is "a"). `path` as given when the current folder
// cannot be known.
std::string AbsolutePath(const std::string& path);

// What ReadWholeFile came to.
enum class WholeFile {
  kRead,
  kMissing,  // nothing by that name, or a part of the path on the way is not a folder
  kFailed,   // `error` says why
};

// Reads the file at `path` whole into `bytes`: a regular file, or a pipe (read until its
// writer closes it), of at most `limit` bytes. Anything else (a folder, a device) is not
// opened at all, so that nothing waits on it. On kFailed `error` is a plain reason ("cannot
// be read: Permission denied", "is a folder", "is larger than 16777216 bytes"). `bytes` is
// left untouched unless the result is kRead.
WholeFile ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes,
                        std::string* error);

}  // namespace l2bi
