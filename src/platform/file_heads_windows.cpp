#include <windows.h>

#include <vector>

#include "platform/file_heads.h"
#include "platform/windows_text.h"

namespace l2bi {

namespace {

void Unreadable(const std::string& path, unsigned long error, std::vector<std::string>* problems) {
  problems->push_back(path + ": cannot be read: " + WindowsErrorText(error));
}

}  // namespace

void ForEachFileHead(const std::string& folder, std::size_t size,
                     const std::function<void(const std::uint8_t*, std::size_t)>& use,
                     std::vector<std::string>* subfolders, std::vector<std::string>* problems) {
  const std::wstring wideFolder = WidenUtf8(folder);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((wideFolder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    Unreadable(folder, GetLastError(), problems);
    return;
  }
  std::vector<std::uint8_t> head(size);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction or link to a folder is not one of the client's own folders.
      if (subfolders != nullptr && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        subfolders->push_back(NarrowToUtf8(name));
      }
      continue;
    }
    const std::string path = folder + "\\" + NarrowToUtf8(name);
    const HANDLE file = CreateFileW((wideFolder + L"\\" + name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Unreadable(path, GetLastError(), problems);
      continue;
    }
    // Only a file on a disk: a pipe or device named like one is not read.
    if (GetFileType(file) == FILE_TYPE_DISK) {
      DWORD got = 0;
      if (!ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr)) {
        Unreadable(path, GetLastError(), problems);
      } else if (got > 0) {
        use(head.data(), got);
      }
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  const DWORD ended = GetLastError();
  if (ended != ERROR_NO_MORE_FILES) Unreadable(folder, ended, problems);
  FindClose(search);
}

}  // namespace l2bi
