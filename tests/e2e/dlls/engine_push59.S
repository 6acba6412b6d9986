# No thunk; push imm8 (0x6A) at +26 and the push of the text at +59.
#include "engine_common.inc"
    dll_main
    .globl _PrepareLoadEntry
_PrepareLoadEntry:
    .fill 26, 1, 0x90
    .byte 0x6A, 0x01
    push_at _PrepareLoadEntry, 59, text
    ret

    .data
text:
    .asciz "build 2.3 / protocol 87"
