# One thunk, then the push at +26 of the text PROTOCOL_TEXT, given when this is built.
#include "engine_common.inc"
    dll_main
    .globl _PrepareLoadEntry
_PrepareLoadEntry:
    jmp_to method
method:
    push_at method, 26, text
    ret

    .data
text:
    .asciz PROTOCOL_TEXT
