// What the scanner's search needs of the file system: what a path names, the entries of one
// folder, and a walk down a whole tree of folders. POSIX in folder_walk_posix.cpp, Windows in
// folder_walk_windows.cpp. Paths are UTF-8 on Windows and bytes as given elsewhere; reasons
// are the system's own words ("Permission denied").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace l2bi {

// What a path names, its links followed.
enum class PathKind {
  kMissing,     // nothing by that name (or a part of the path on the way is not a folder)
  kFolder,
  kOther,       // a file, device, pipe or socket
  kUnreadable,  // the system cannot say: a folder on the way may not be entered, the path is
                // too long, an I/O error; `reason` says which
};
PathKind WhatIsPath(const std::string& path, std::string* reason);

// An entry the system could not examine.
struct EntryProblem {
  std::string name;
  std::string reason;
};

// What one folder holds, as far as the search cares.
struct FolderListing {
  // Entries that are not folders, by name: files, devices, pipes, and links that do not
  // lead to a folder (a dangling link too, so that whoever opens it can say why it fails).
  std::vector<std::string> files;
  // Entries whose kind could not be asked, so that they might be folders or files.
  std::vector<EntryProblem> unexamined;
  // Non-empty when the folder could not be listed, wholly or in part; `files` then holds
  // what was listed before the failure.
  std::string error;
};

// Lists the folder at `path` (links to folders among its entries are neither files nor
// searched). Every failure is in the listing.
FolderListing ListFolder(const std::string& path);

// Whether an entry named exactly `path` exists, asked of the entry itself (a link is not
// followed). False with `reason` empty when there is none, with `reason` set when the system
// could not say.
bool EntryExists(const std::string& path, std::string* reason);

// True when a file can be opened by this path: its length is within what the system takes
// in one call (PATH_MAX on POSIX, MAX_PATH for the whole path on Windows). The walk below
// reaches folders deeper than that; the files in them cannot be opened by name.
bool PathCanBeOpened(const std::string& path);

// `folder` and `name` joined with the system's separator, the way people write paths: no
// separator is added after one that ends `folder`; an empty `folder` gives `name` alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of `path`: everything before its last separator, "" for a bare name, and
// the root itself for an entry of the root ("/Engine.dll" gives "/").
std::string FolderOfPath(const std::string& path);

// A walk down the tree of folders below a root, the root included, each folder listed once.
// Links to folders are never followed, so the walk always ends. Each folder is opened from
// the one above it rather than by its whole path, so trees deeper than the longest path the
// system takes are walked whole. Memory grows with the length of the current path and the
// folders still waiting to be listed, never with recursion; at most two folders are open at
// once.
class FolderWalk {
 public:
  // `root` as given (a link to a folder is followed when it is the root itself).
  explicit FolderWalk(const std::string& root);
  ~FolderWalk();
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  // Lists the next folder. False when every folder has been listed. Otherwise `path` is the
  // folder's path (`root` as given, then the names down to it) and `listing` what it holds,
  // or, when it could not be opened, its error. Folders come in the order of their paths,
  // component by component in byte order, a folder before everything inside it.
  bool Next(std::string* path, FolderListing* listing);

  struct State;  // the system's handles and the folders still to list

 private:
  std::unique_ptr<State> state_;
};

}  // namespace l2bi
