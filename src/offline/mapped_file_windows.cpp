#include <windows.h>

#include <string>

#include "offline/mapped_file.h"

namespace l2bi {
namespace {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  return wide;
}

std::string LastErrorText(const char* what) {
  return std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

bool MappedFile::Open(const std::string& path, std::string* error) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastErrorText("cannot be opened");
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || GetFileType(file) != FILE_TYPE_DISK) {
    *error = "is not a regular file";
    CloseHandle(file);
    return false;
  }
  const void* bytes = nullptr;
  if (size.QuadPart > 0) {
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) {
      bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);  // the view keeps the mapping alive
    }
    if (bytes == nullptr) {
      *error = LastErrorText("cannot be mapped");
      CloseHandle(file);
      return false;
    }
  }
  CloseHandle(file);
  Release();
  data_ = static_cast<const std::uint8_t*>(bytes);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  mapping_ = const_cast<void*>(bytes);
  return true;
}

void MappedFile::Release() {
  if (mapping_ != nullptr) UnmapViewOfFile(mapping_);
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
}

}  // namespace l2bi
