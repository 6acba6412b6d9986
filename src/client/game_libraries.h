// What the tool needs of the game client's two libraries, and how a client's files are
// recognised among others: the one place that names them, for the exe, the scanner and the
// page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

// Loaded by bare name from the client's system folder, the current directory.
constexpr wchar_t kEngineLibraryName[] = L"Engine.dll";
constexpr wchar_t kCoreLibraryName[] = L"Core.dll";

// The same names as files are found: in any mix of case, on any file system.
constexpr char kEngineFileName[] = "Engine.dll";
constexpr char kCoreFileName[] = "Core.dll";

// FL2ReplayManager::PrepareLoad, a private member function taking nothing and returning
// int. It is never called: near its start it pushes the address of the protocol text.
constexpr char kPrepareLoadExport[] = "?PrepareLoad@FL2ReplayManager@@AAEHXZ";
// The same, as people read it.
constexpr char kPrepareLoadName[] = "FL2ReplayManager::PrepareLoad";

// The last name of `path`: what follows its last '/' or '\\' (Windows writes either), or
// the whole path when it has neither.
std::string FileNameOf(const std::string& path);

// True when `entry` is `name` in some mix of ASCII case.
bool IsLibraryName(const std::string& entry, const char* name);

// True when `entry` names either of the client's two libraries, in some mix of case.
inline bool IsClientLibraryName(const std::string& entry) {
  return IsLibraryName(entry, kEngineFileName) || IsLibraryName(entry, kCoreFileName);
}

// Of the entries whose names match `name` in some case, the one spelt exactly like it, or
// else the first in byte order: file systems that keep case may hold several. Offer every
// entry of a folder; `chosen` is empty when none matched.
struct LibraryNameMatch {
  std::string chosen;
  void Offer(const std::string& entry, const char* name);
};

// A client among files handed over together (the web page's dropped files), each file given
// by its path relative to what was dropped, '/'-separated, as the browser gives it. The
// scanner's rules pick the libraries in a folder: the engine is the file named Engine.dll in
// some case (spelt exactly so, or else the first in byte order) and the core the file named
// Core.dll in some case in the same folder.
struct DroppedClient {
  std::string folder;                // the engine's folder; "" for loose files
  std::size_t engine = 0;            // indexes into the paths given
  std::optional<std::size_t> core;
};

// Every folder among `paths` that holds a file named Engine.dll in some case, as a client, in
// the scanner's order (FolderBefore). Empty when there is none.
std::vector<DroppedClient> DroppedClients(const std::vector<std::string>& paths);

// True when the folder `a` comes before `b` in the order the scanner reports clients in: by
// path, component by component, each compared byte by byte, a folder before those inside it
// ("a" < "a/b" < "a-b", where a plain comparison of the paths puts "a-b" first).
bool FolderBefore(const std::string& a, const std::string& b);

}  // namespace l2bi
