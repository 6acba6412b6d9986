// The memory of this 32-bit process as a MemoryView. A byte counts as readable when its
// page is committed and neither PAGE_NOACCESS nor PAGE_GUARD: mingw-w64 has no __try, so
// every read is checked before it is made instead of being caught after it faulted.
#pragma once

#include "memory/memory_view.h"

namespace l2bi {

class ProcessMemory final : public MemoryView {
 public:
  ByteSpan Readable(std::uint32_t address) const override;
};

}  // namespace l2bi
