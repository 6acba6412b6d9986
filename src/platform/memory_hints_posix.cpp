#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/memory_hints.h"

namespace l2bi {
namespace {

// Linux's large pages on x86: a block this large or more is worth aligning to them.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

bool IsLarge(std::size_t size) {
#if defined(MADV_HUGEPAGE) && !defined(__EMSCRIPTEN__)
  return size >= kLargePage;
#else
  (void)size;
  return false;
#endif
}

std::size_t Rounded(std::size_t size) { return (size + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocateForFilling(std::size_t size) {
  if (!IsLarge(size)) return ::operator new(size);
#if defined(MADV_HUGEPAGE) && !defined(__EMSCRIPTEN__)
  // One large page more than needed, so that an aligned run of them lies inside; the rest is
  // given back at once.
  const std::size_t rounded = Rounded(size);
  void* mapped = mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + rounded + kLargePage;
  if (end > aligned + rounded) munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
  madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);  // a hint only
  return reinterpret_cast<void*>(aligned);
#else
  return ::operator new(size);  // not reached: without large pages no block is large
#endif
}

void FreeForFilling(void* data, std::size_t size) noexcept {
  if (data == nullptr) return;
  if (!IsLarge(size)) {
    ::operator delete(data);
    return;
  }
  munmap(data, Rounded(size));
}

}  // namespace l2bi
