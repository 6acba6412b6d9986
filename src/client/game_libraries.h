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

// Of the entries whose names match `name` in some case, the one spelt exactly like it, or
// else the first in byte order: file systems that keep case may hold several. Offer every
// entry of a folder; `chosen` is empty when none matched.
struct LibraryNameMatch {
  std::string chosen;
  void Offer(const std::string& entry, const char* name);
};

// The client among files handed over together (the web page's dropped files), each given by
// its path relative to what was dropped, '/'-separated, as the browser gives it. The
// scanner's rules pick the libraries in a folder: the engine is the file named Engine.dll in
// some case (spelt exactly so, or else the first in byte order) and the core the file named
// Core.dll in some case in the same folder. The page reads one client at a time, so engines
// in more than one folder are an error, as is no engine at all.
struct DroppedClient {
  std::string folder;                 // the engine's folder; "" for loose files
  std::optional<std::size_t> engine;  // indexes into the paths given
  std::optional<std::size_t> core;
  std::string error;  // a sentence for the page when there is no one client; then no engine
};
DroppedClient ChooseDroppedClient(const std::vector<std::string>& paths);

}  // namespace l2bi
