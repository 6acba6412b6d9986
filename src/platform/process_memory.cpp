#include "platform/process_memory.h"

#include <windows.h>

#include <cstdint>

namespace l2bi {

ByteSpan ProcessMemory::Readable(std::uint32_t address) const {
  // In a 32-bit process an address and a pointer are the same number.
  const auto* byte = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(byte, &region, sizeof region) != sizeof region) return ByteSpan{};
  if (region.State != MEM_COMMIT) return ByteSpan{};
  if ((region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0 || region.Protect == 0) {
    return ByteSpan{};
  }
  // The region shares one state and protection from its base to its end.
  const std::uint64_t regionEnd =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(region.BaseAddress)) +
      region.RegionSize;
  const std::uint64_t available = regionEnd - address;
  return ByteSpan{byte, available > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(available)};
}

}  // namespace l2bi
