#include <windows.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/folder_walk.h"
#include "platform/windows_text.h"

namespace l2bi {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// The whole path, in the "\\?\" form that lifts MAX_PATH: the walk goes as deep as the
// file system does. Empty when the system cannot make the path whole.
std::wstring LongForm(const std::string& path) {
  const std::wstring wide = WidenUtf8(path.empty() ? std::string(".") : path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring JoinWide(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

// A subfolder's name as shown (UTF-8) and as the system gave it.
using FolderName = std::pair<std::string, std::wstring>;

// Lists the folder whose long form is `folder` into `listing`, and the names of its real
// subfolders into `folders`.
void ListLongForm(const std::wstring& folder, FolderListing* listing,
                  std::vector<FolderName>* folders) {
  if (folder.empty()) {
    listing->error = WindowsErrorText(GetLastError());
    return;
  }
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(JoinWide(folder, L"*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The root of an empty drive has no "." and so nothing at all to find.
    if (error != ERROR_FILE_NOT_FOUND) listing->error = WindowsErrorText(error);
    return;
  }
  do {
    const std::wstring wide = data.cFileName;
    if (wide == L"." || wide == L"..") continue;
    bool valid = true;
    const std::string name = NarrowToUtf8(wide, &valid);
    if (!valid) {
      // Such a name cannot be written in UTF-8, so no path to it can be handed on.
      listing->unexamined.push_back({name, "the name is not valid UTF-16"});
      continue;
    }
    const DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction or a link to a folder is not followed; other reparse points (a cloud
      // placeholder, a deduplicated folder) are folders like any other.
      const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                        IsReparseTagNameSurrogate(data.dwReserved0);
      if (!link) folders->emplace_back(name, wide);
      continue;
    }
    listing->files.push_back(name);
  } while (FindNextFileW(find, &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) listing->error = WindowsErrorText(error);
  FindClose(find);
}

}  // namespace

PathKind WhatIsPath(const std::string& path, std::string* reason) {
  const std::wstring longForm = LongForm(path);
  const DWORD attributes =
      longForm.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(longForm.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::kFolder : PathKind::kOther;
  }
  const DWORD error = GetLastError();
  if (Missing(error)) return PathKind::kMissing;
  *reason = WindowsErrorText(error);
  return PathKind::kUnreadable;
}

FolderListing ListFolder(const std::string& path) {
  FolderListing listing;
  std::vector<FolderName> folders;
  ListLongForm(LongForm(path), &listing, &folders);
  return listing;
}

bool EntryExists(const std::string& path, std::string* reason) {
  const std::wstring longForm = LongForm(path);
  if (!longForm.empty() && GetFileAttributesW(longForm.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD error = GetLastError();
  if (!Missing(error)) *reason = WindowsErrorText(error);
  return false;
}

// The library files are opened by plain paths, which Windows takes up to MAX_PATH
// characters, the ending zero included, once made whole.
bool PathCanBeOpened(const std::string& path) {
  const std::wstring wide = WidenUtf8(path);
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  // "C:" names the current folder of drive C:, so "C:" and "x" make "C:x".
  return IsSeparator(last) || (folder.size() == 2 && last == ':') ? folder + name
                                                                   : folder + '\\' + name;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
  }
  std::size_t end = separator;
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  // "C:\Engine.dll" and "\Engine.dll" are in a root, which keeps its separator.
  if (end == 0 || path[end - 1] == ':') return path.substr(0, separator + 1);
  return path.substr(0, end);
}

struct FolderWalk::State {
  struct Level {
    std::string path;                   // as shown: the root as given, then the names
    std::wstring longForm;              // as the system is asked
    std::vector<FolderName> pending;    // subfolders still to list, the next one last
  };

  std::string root;
  bool started = false;
  std::vector<Level> levels;

  void Push(std::string path, std::wstring longForm, std::vector<FolderName> folders) {
    // In the byte order of the UTF-8 names, as the paths are shown.
    std::sort(folders.begin(), folders.end(), std::greater<>());
    levels.push_back({std::move(path), std::move(longForm), std::move(folders)});
  }
};

FolderWalk::FolderWalk(const std::string& root) : state_(std::make_unique<State>()) {
  state_->root = root;
}

FolderWalk::~FolderWalk() = default;

bool FolderWalk::Next(std::string* path, FolderListing* listing) {
  State& s = *state_;
  std::vector<FolderName> folders;
  if (!s.started) {
    s.started = true;
    *path = s.root;
    *listing = FolderListing();
    std::wstring longForm = LongForm(s.root);
    ListLongForm(longForm, listing, &folders);
    if (!folders.empty()) s.Push(s.root, std::move(longForm), std::move(folders));
    return true;
  }
  while (!s.levels.empty()) {
    State::Level& top = s.levels.back();
    if (top.pending.empty()) {
      s.levels.pop_back();
      continue;
    }
    const FolderName name = std::move(top.pending.back());
    top.pending.pop_back();
    *path = JoinPath(top.path, name.first);
    *listing = FolderListing();
    std::wstring longForm = JoinWide(top.longForm, name.second);
    ListLongForm(longForm, listing, &folders);
    if (!folders.empty()) s.Push(*path, std::move(longForm), std::move(folders));
    return true;
  }
  return false;
}

}  // namespace l2bi
