#include <windows.h>

#include "platform/library_file_system.h"
#include "platform/windows_text.h"

namespace l2bi {

std::unique_ptr<LibraryFile::Handle> OpenRegularFile(const std::string& path, std::string* error) {
  const std::wstring wide = WidenUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = "cannot be opened: " + WindowsErrorText(GetLastError());
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = "is a folder, not a file";
    return nullptr;
  }
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot be opened: " + WindowsErrorText(GetLastError());
    return nullptr;
  }
  // A pipe, a console or a device opened by name is not a file on a disk.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
    *error = "is not a regular file";
    CloseHandle(file);
    return nullptr;
  }
  auto handle = std::make_unique<LibraryFile::Handle>();
  handle->file = reinterpret_cast<std::intptr_t>(file);
  handle->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  handle->modified = static_cast<std::int64_t>(
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime);
  handle->modifiedFine = 0;  // the FILETIME above already counts 100 ns steps
  return handle;
}

void CloseFile(LibraryFile::Handle& handle) {
  if (handle.file != -1) CloseHandle(reinterpret_cast<HANDLE>(handle.file));
  handle.file = -1;
}

bool ReadFileAt(LibraryFile::Handle& handle, std::uint64_t offset, std::uint8_t* out,
                std::uint32_t length, std::uint32_t* got, std::string* error) {
  std::uint32_t done = 0;
  while (done < length) {
    // A synchronous handle reads at the offset the OVERLAPPED names, like pread.
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle.file), out + done, length - done, &n, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      *error = WindowsErrorText(code);
      return false;
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return true;
}

bool FileChanged(LibraryFile::Handle& handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle.file), &info)) return true;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const auto modified = static_cast<std::int64_t>(
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime);
  return size != handle.size || modified != handle.modified;
}

}  // namespace l2bi
