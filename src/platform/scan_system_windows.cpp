// The scanner's Windows layer: the console and writing a file whole.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>

#include "platform/scan_system.h"
#include "platform/windows_text.h"

namespace l2bi {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {  // 0 without a console
  if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error) {
  // The scanner's paths are UTF-8 made from Windows' own UTF-16, so they convert back.
  const std::wstring widePath = std::filesystem::u8path(path).wstring();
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
  if (MoveFileExW(std::filesystem::u8path(from).c_str(), std::filesystem::u8path(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = WindowsErrorText(GetLastError());
  return false;
}

}  // namespace l2bi
