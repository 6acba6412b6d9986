# The push at +26 carries 0x10, an address where nothing is mapped.
#include "engine_common.inc"
    dll_main
    .globl _PrepareLoadEntry
_PrepareLoadEntry:
    push_at _PrepareLoadEntry, 26, 0x10
    ret
