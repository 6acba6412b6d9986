// Memory for bytes the program is about to fill whole, once: a library unpacked from an
// archive. Large blocks are asked of the system aligned to, and backed by, large pages where
// it offers them (Linux's transparent huge pages), so that writing tens of megabytes costs a
// few page faults rather than thousands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace l2bi {

// `size` bytes, aligned for any value; large blocks aligned to a large page and advised to be
// backed by large pages. Throws std::bad_alloc when there is no memory for them.
void* AllocateForFilling(std::size_t size);
// Gives back what AllocateForFilling(size) gave, with the same size.
void FreeForFilling(void* data, std::size_t size) noexcept;

// A std::allocator for AllocateForFilling's memory.
template <typename T>
struct FillingAllocator {
  using value_type = T;
  FillingAllocator() = default;
  template <typename U>
  FillingAllocator(const FillingAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) { return static_cast<T*>(AllocateForFilling(count * sizeof(T))); }
  void deallocate(T* data, std::size_t count) noexcept { FreeForFilling(data, count * sizeof(T)); }
  template <typename U>
  bool operator==(const FillingAllocator<U>&) const noexcept { return true; }
  template <typename U>
  bool operator!=(const FillingAllocator<U>&) const noexcept { return false; }
};

// Bytes unpacked whole.
using FilledBytes = std::vector<std::uint8_t, FillingAllocator<std::uint8_t>>;

}  // namespace l2bi
