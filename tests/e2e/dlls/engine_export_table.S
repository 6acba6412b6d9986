# An engine whose export table is written out by hand, so that one field can be broken
# while the linker still records the table as the image's export directory (.edata).
# NAMES_OUTSIDE points the name pointer table far past the image; NAME_COUNT sets
# NumberOfNames. The method behind the export is the worked example's, without thunks.
#include "engine_common.inc"
#ifndef NAME_COUNT
#define NAME_COUNT 1
#endif
    dll_main
prepare_load:
    push_at prepare_load, 26, text
    ret

    .data
text:
    .asciz "Protocol 152"

    .section .edata, "dr"
    .long 0                  # Characteristics
    .long 0                  # TimeDateStamp
    .short 0, 0              # MajorVersion, MinorVersion
    .rva dll_name            # Name
    .long 1                  # Base
    .long 1                  # NumberOfFunctions
    .long NAME_COUNT         # NumberOfNames
    .rva functions           # AddressOfFunctions
#ifdef NAMES_OUTSIDE
    .long 0x7FFFF000         # AddressOfNames, past any image
#else
    .rva names               # AddressOfNames
#endif
    .rva ordinals            # AddressOfNameOrdinals
functions:
    .rva prepare_load
names:
    .rva export_name
ordinals:
    .short 0
dll_name:
    .asciz "Engine.dll"
export_name:
    .asciz "?PrepareLoad@FL2ReplayManager@@AAEHXZ"
