// The process loader's own list of loaded modules, read in place and copied into records.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "memory/memory_view.h"

namespace l2bi {

// One loader entry, every field copied unchanged.
struct ModuleRecord {
  std::uint32_t base;        // DllBase: the module handle of a library
  std::uint32_t entryPoint;  // EntryPoint
  std::uint32_t imageSize;   // SizeOfImage
  std::uint32_t flags;       // Flags
  std::uint16_t loadCount;   // LoadCount
  std::uint16_t tlsIndex;    // TlsIndex
  std::uint32_t timestamp;   // TimeDateStamp: the image's link time, seconds since 1970 UTC
};

// The entries in the order of the initialization-order list.
using ModuleTable = std::vector<ModuleRecord>;

// The head of the loader's initialization-order list, found from the thread environment
// block at `teb`. None when one of the links on the way cannot be read.
std::optional<std::uint32_t> FindModuleListHead(const MemoryView& memory, std::uint32_t teb);

// Walks the list that starts at the list head `listHead`. The walk ends at a forward link
// of 0, at the return to the head, at an entry whose DllBase is 0, or at an entry that
// cannot be read; that entry is not added.
ModuleTable SnapshotModules(const MemoryView& memory, std::uint32_t listHead);

// Copies the first record whose base is `base` out of a fresh snapshot into `record` and
// returns true; returns false, with `record` untouched, when no loaded module has that base.
bool FindModuleRecord(const MemoryView& memory, std::uint32_t listHead, std::uint32_t base,
                      ModuleRecord& record);

}  // namespace l2bi
