# The export jumps to itself: E9 FB FF FF FF.
#include "engine_common.inc"
    dll_main
    .globl _PrepareLoadEntry
_PrepareLoadEntry:
    jmp_to _PrepareLoadEntry
