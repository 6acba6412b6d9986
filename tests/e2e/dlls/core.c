/* Test core libraries: one source, one library per CORE_* macro. Each places the build
   path, or not, and some change their own image as it loads. No C runtime: the entry
   point is DllMain itself. */
#include <windows.h>

#define PAGE 4096

#if defined(CORE_PATH)
/* A zero-terminated path in writable data: the only copy of these bytes in the image. */
__attribute__((used)) char buildPath[] = "D:\\work\\src\\Inc\\UnTemplate.h";
#elif defined(CORE_BARE_PATH)
/* The file name alone, right after a zero byte. */
__attribute__((used)) char bareName[] = "\0\\UnTemplate.h";
#elif defined(CORE_HOLE_BEFORE) || defined(CORE_HOLE_AFTER)
/* A page made unreadable as the library loads, before or after the path. */
__attribute__((used, aligned(PAGE))) struct {
#if defined(CORE_HOLE_BEFORE)
  char hole[PAGE];
  char path[64];
#else
  char path[PAGE];
  char hole[PAGE];
#endif
} layout = {.path = "C:\\hole\\UnTemplate.h"};
#endif

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  DWORD old;
#if defined(CORE_BROKEN_DOS)
  /* Overwrite "MZ" in the mapped header. */
  unsigned char* header = (unsigned char*)self;
  if (VirtualProtect(header, 2, PAGE_READWRITE, &old)) {
    header[0] = 'X';
    VirtualProtect(header, 2, old, &old);
  }
#elif defined(CORE_HOLE_BEFORE) || defined(CORE_HOLE_AFTER)
  (void)self;
  VirtualProtect(layout.hole, PAGE, PAGE_NOACCESS, &old);
#else
  (void)self;
  (void)old;
#endif
  return TRUE;
}
