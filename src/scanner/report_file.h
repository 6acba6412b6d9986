// Writing a report file whole or not at all.
#pragma once

#include <string>

namespace l2bi {

// Replaces `path` with a file holding exactly `bytes`: they are written to a new file
// beside it, flushed to the disk, and renamed over it, so that a crash or a full disk
// leaves either the old file or the new one, never half of one. False, with `error` set
// to a plain reason and `path` as it was, on failure; no temporary file is left behind.
// A link is kept and the file it leads to is replaced; a folder, device or pipe is left
// alone and is a failure. The new file keeps the permission bits of the one it replaces (on
// POSIX); a file made where there was none gets the system's default for a new file.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace l2bi
