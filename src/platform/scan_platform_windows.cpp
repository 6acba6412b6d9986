// The scanner's Windows layer: wide arguments and paths as UTF-8, threads, the console.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>

#include "scanner/scan_platform.h"

namespace {

std::string Narrow(const wchar_t* wide) {
  // A lone surrogate (possible in Windows names) becomes U+FFFD rather than an error.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length) - 1);  // the terminating zero
  return utf8;
}

std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(text) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message + (message.empty() ? "" : " ") + "(Windows error " + std::to_string(code) + ")";
}

struct Pool {
  const std::function<void(std::size_t)>* work;
  std::size_t count;
  volatile LONG next;
};

DWORD WINAPI Worker(void* parameter) {
  Pool& pool = *static_cast<Pool*>(parameter);
  for (;;) {
    const auto i = static_cast<std::size_t>(InterlockedIncrement(&pool.next) - 1);
    if (i >= pool.count) return 0;
    (*pool.work)(i);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(Narrow(argv[i]));
  return l2bi::RunScanner(arguments);
}

namespace l2bi {

unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void RunParallel(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) {
  Pool pool{&work, count, 0};
  const std::size_t threads = std::min<std::size_t>(std::min<std::size_t>(jobs, count), 64);
  std::vector<HANDLE> handles;
  for (std::size_t t = 1; t < threads; ++t) {
    const HANDLE thread = CreateThread(nullptr, 0, Worker, &pool, 0, nullptr);
    if (thread != nullptr) handles.push_back(thread);  // fewer threads still do all the work
  }
  Worker(&pool);
  if (!handles.empty()) {
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
  }
  for (const HANDLE thread : handles) CloseHandle(thread);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error) {
  // The scanner's paths are UTF-8 made from Windows' own UTF-16, so they convert back.
  const std::wstring widePath = std::filesystem::u8path(path).wstring();
  // CREATE_NEW: never write through a file that someone else put there.
  const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot be created: " + ErrorText(GetLastError());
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
  if (!ok) *error = "cannot be written: " + ErrorText(GetLastError());
  // The bytes reach the disk before the rename makes them the report.
  if (ok && !FlushFileBuffers(file)) {
    *error = "cannot be flushed to disk: " + ErrorText(GetLastError());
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
  *error = ErrorText(GetLastError());
  return false;
}

}  // namespace l2bi
