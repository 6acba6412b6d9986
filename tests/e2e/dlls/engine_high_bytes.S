# The push at +26 of the bytes 31 B3 32: a byte above 0x7F between two digits.
#include "engine_common.inc"
    dll_main
    .globl _PrepareLoadEntry
_PrepareLoadEntry:
    push_at _PrepareLoadEntry, 26, text
    ret

    .data
text:
    .byte 0x31, 0xB3, 0x32, 0x00
