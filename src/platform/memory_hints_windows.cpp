#include "platform/memory_hints.h"

namespace l2bi {

// Large pages on Windows need a privilege that users do not hold: ordinary memory.
void* AllocateForFilling(std::size_t size) { return ::operator new(size); }

void FreeForFilling(void* data, std::size_t size) noexcept {
  (void)size;
  ::operator delete(data);
}

}  // namespace l2bi
