// The process loader's own list of loaded modules, read in place and copied into records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "memory/memory_view.h"

namespace l2bi {

// One loader entry: the fields the program uses, copied unchanged.
struct ModuleRecord {
  std::uint32_t base;       // DllBase: the module handle of a library
  std::uint32_t timestamp;  // TimeDateStamp: the image's link time, seconds since 1970 UTC
};

// The entries in the order of the initialization-order list.
using ModuleTable = std::vector<ModuleRecord>;

// The most entries a walk takes. A process of the game loads a few hundred modules at
// most; a list that runs on past this has a link that misses its head and goes round for
// ever.
constexpr std::size_t kMaxModules = 8192;

// The head of the loader's initialization-order list, found from the thread environment
// block at `teb`. None when one of the links on the way cannot be read.
std::optional<std::uint32_t> FindModuleListHead(const MemoryView& memory, std::uint32_t teb);

// Walks the list that starts at the list head `listHead`, reading of each entry its
// forward link, DllBase and TimeDateStamp and nothing else. The walk ends at a forward link
// of 0, at the return to the head, at an entry whose DllBase is 0 or cannot be read, or
// whose TimeDateStamp cannot be read (that entry is not added), or after kMaxModules
// entries.
ModuleTable SnapshotModules(const MemoryView& memory, std::uint32_t listHead);

// Copies the first record whose base is `base` out of a fresh snapshot into `record` and
// returns true; returns false, with `record` untouched, when no loaded module has that base.
bool FindModuleRecord(const MemoryView& memory, std::uint32_t listHead, std::uint32_t base,
                      ModuleRecord& record);

}  // namespace l2bi
