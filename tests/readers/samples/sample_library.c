/* A library with nothing in it but its entry point and one export: the test builds it with
   a CodeView record and, for the engine, a version resource, and reads them back. */
#include <stddef.h>

__declspec(dllexport) int SampleValue(void) { return 7; }

int __stdcall DllMain(void* instance, unsigned long reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}
