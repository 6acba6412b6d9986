// The first bytes of each file in a folder, for the marks that a client's encrypted files
// carry at their head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace l2bi {

// Reads up to `size` bytes from the start of every regular file directly in `folder` and
// calls `use` with them (fewer for a shorter file). Whatever is not a regular file is passed
// over, never opened (a FIFO or device could wait forever): it holds no file's head. A file
// or the folder that cannot be opened, listed or read adds one line "PATH: cannot be read:
// reason" to `problems`, and the walk goes on past it. The names of the folder's subfolders
// (not links to them) go to `subfolders` when it is given.
void ForEachFileHead(const std::string& folder, std::size_t size,
                     const std::function<void(const std::uint8_t*, std::size_t)>& use,
                     std::vector<std::string>* subfolders, std::vector<std::string>* problems);

}  // namespace l2bi
