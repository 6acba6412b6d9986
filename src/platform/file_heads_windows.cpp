#include <windows.h>

#include <vector>

#include "platform/file_heads.h"
#include "platform/windows_text.h"

namespace l2bi {

void ForEachFileHead(const std::string& folder, std::size_t size,
                     const std::function<void(const std::uint8_t*, std::size_t)>& use,
                     std::vector<std::string>* subfolders) {
  const std::wstring wideFolder = WidenUtf8(folder);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((wideFolder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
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
    const HANDLE file = CreateFileW((wideFolder + L"\\" + name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD got = 0;
    if (GetFileType(file) == FILE_TYPE_DISK &&
        ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr) && got > 0) {
      use(head.data(), got);
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace l2bi
