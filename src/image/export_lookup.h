// Finds an exported function by name in a PE image through any MemoryView, the way the
// Windows loader does: a binary search of the sorted name pointer table, then the ordinal
// table, then the address table. Every read is checked, and every count and RVA from the
// image is checked against SizeOfImage before it is used, so a hostile table costs at most
// 32 probes of the name table.
#pragma once

#include <cstdint>
#include <string>

#include "memory/memory_view.h"

namespace l2bi {

enum class ExportStatus {
  kFound,      // `address` is the function's address, inside the image
  kForwarded,  // the export forwards to another library: `detail` is "Library.Function"
  kNotFound,   // the image has no export table, or no export of that name
  kMalformed,  // the export table cannot be read or is inconsistent: `detail` says how
};

struct ExportLookup {
  ExportStatus status = ExportStatus::kNotFound;
  std::uint32_t address = 0;
  std::string detail;
};

// Looks `name` up in the export table of the image whose headers are at `imageBase`.
ExportLookup FindExport(const MemoryView& memory, std::uint32_t imageBase, const std::string& name);

}  // namespace l2bi
