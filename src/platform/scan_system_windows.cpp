// The scanner's Windows layer: the console, standard output, file identity, the user's
// configuration folder, reading a small file and writing a file whole.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/scan_system.h"
#include "platform/windows_text.h"

namespace l2bi {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {  // 0 without a console
  if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}

void KeepOwnConsoleOpen() {
  // The console's processes: this one alone when the file manager started it in a window of
  // its own; two or more when a command prompt (or another program) shares it, and then the
  // window stays when this program ends. (Wine, run in a Unix terminal, counts this one
  // alone too, and so waits there as well.)
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
  std::fputs("Press Enter to close this window.\n", stderr);
  std::fflush(stderr);
  // Keys pressed during the scan are not the answer to this question.
  FlushConsoleInputBuffer(in);
  SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  // A line ends the wait; so does a read that fails or finds the end of the input.
  wchar_t line[256];
  DWORD read = 0;
  while (ReadConsoleW(in, line, 256, &read, nullptr) && read > 0) {
    if (std::find(line, line + read, L'\n') != line + read) break;
  }
}

bool WriteStandardOutput(const std::string& bytes, std::string* error) {
  // Straight to the handle: no C runtime buffer, and no LF turned into CR LF.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
    DWORD done = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE ||
        !WriteFile(out, bytes.data() + written, chunk, &done, nullptr)) {
      *error = WindowsErrorText(out == nullptr ? ERROR_INVALID_HANDLE : GetLastError());
      return false;
    }
    if (done == 0) {
      *error = WindowsErrorText(ERROR_WRITE_FAULT);
      return false;
    }
    written += done;
  }
  return true;
}

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
  // No access asked: only the file's identity is wanted. Backup semantics open a folder too.
  const HANDLE file = CreateFileW(WidenUtf8(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, const std::string&,
                  std::string* error) {
  // The scanner's paths are UTF-8 made from Windows' own UTF-16, so they convert back.
  const std::wstring widePath = WidenUtf8(path);
  // CREATE_NEW: never write through a file that someone else put there.
  const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot be created: " + WindowsErrorText(GetLastError());
    return false;
  }
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
    DWORD done = 0;
    ok = WriteFile(file, bytes.data() + written, chunk, &done, nullptr) && done > 0;
    written += done;
  }
  if (!ok) *error = "cannot be written: " + WindowsErrorText(GetLastError());
  // The bytes reach the disk before the rename makes them the report.
  if (ok && !FlushFileBuffers(file)) {
    *error = "cannot be flushed to disk: " + WindowsErrorText(GetLastError());
    ok = false;
  }
  CloseHandle(file);
  if (!ok) DeleteFileW(widePath.c_str());
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(WidenUtf8(from).c_str(), WidenUtf8(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = WindowsErrorText(GetLastError());
  return false;
}

std::optional<std::string> UserConfigFolder() {
  // The size asked for first includes the terminating zero; what comes back does not.
  const DWORD size = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (size <= 1) return std::nullopt;
  std::vector<wchar_t> value(size);
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  return NarrowToUtf8(std::wstring(value.data(), length));
}

std::string AbsolutePath(const std::string& path) {
  // GetFullPathNameW resolves "." and ".." as text and never looks at the disk.
  const std::wstring wide = WidenUtf8(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::vector<wchar_t> full(size);
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  return NarrowToUtf8(std::wstring(full.data(), length));
}

WholeFile ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes,
                        std::string* error) {
  const std::wstring wide = WidenUtf8(path);
  // A folder cannot be opened without backup semantics; ask first, so it is named as such.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "is a folder";
    return WholeFile::kFailed;
  }
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return WholeFile::kMissing;
    *error = "cannot be read: " + WindowsErrorText(code);
    return WholeFile::kFailed;
  }
  // A console or a device (CON, NUL, COM1) would be read from a person or a line: refused
  // before the first read.
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    CloseHandle(file);
    *error = "is not a regular file or a pipe";
    return WholeFile::kFailed;
  }
  // Read until the end, whatever size the file claimed; one byte beyond the limit tells a
  // file that is too large.
  std::string text;
  char block[64 * 1024];
  while (true) {
    DWORD done = 0;
    if (!ReadFile(file, block, sizeof block, &done, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // a pipe's writer has closed it: its end
      CloseHandle(file);
      *error = "cannot be read: " + WindowsErrorText(code);
      return WholeFile::kFailed;
    }
    if (done == 0) break;
    if (done > limit - text.size()) {
      CloseHandle(file);
      *error = "is larger than " + std::to_string(limit) + " bytes";
      return WholeFile::kFailed;
    }
    text.append(block, done);
  }
  CloseHandle(file);
  *bytes = std::move(text);
  return WholeFile::kRead;
}

}  // namespace l2bi
