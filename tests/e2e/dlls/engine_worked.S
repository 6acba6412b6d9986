# Two thunks in front of the method, as the export's bytes E9 FB 0F 00 00 and, at +0x1000,
# E9 FB F7 FF FF lead to +0x800, where the push stands at +26.
#include "engine_common.inc"
    dll_main
    .globl _PrepareLoadEntry
    .p2align 4
_PrepareLoadEntry:
    jmp_to hop
    .fill 0x800 - (. - _PrepareLoadEntry), 1, 0xCC
method:
    push_at method, 26, text
    ret
    .fill 0x1000 - (. - _PrepareLoadEntry), 1, 0xCC
hop:
    jmp_to method

    .data
text:
    .asciz "Protocol 152"
