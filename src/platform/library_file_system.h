// The system calls under LibraryFile: POSIX in library_file_posix.cpp, Windows in
// library_file_windows.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/library_file.h"

namespace l2bi {

struct LibraryFile::Handle {
  std::intptr_t file = -1;        // a POSIX descriptor, or a Windows HANDLE
  std::uint64_t size = 0;         // at Open
  std::int64_t modified = 0;      // the modification time at Open, in the system's own units
  std::int64_t modifiedFine = 0;  // and its fraction, where the system has one
};

// Opens a regular file for reading, after asking what `path` names so that nothing else is
// ever opened. None, with `error` set, on failure.
std::unique_ptr<LibraryFile::Handle> OpenRegularFile(const std::string& path, std::string* error);

void CloseFile(LibraryFile::Handle& handle);

// Reads up to `length` bytes at `offset` into `out`, retrying short reads until the end of
// the file; `got` is how many arrived (fewer only at the end of the file). False, with
// `error` set to the system's reason, when a read failed.
bool ReadFileAt(LibraryFile::Handle& handle, std::uint64_t offset, std::uint8_t* out,
                std::uint32_t length, std::uint32_t* got, std::string* error);

// True when the file's size or modification time differs from what it was at Open, or it
// can no longer be asked.
bool FileChanged(LibraryFile::Handle& handle);

}  // namespace l2bi
