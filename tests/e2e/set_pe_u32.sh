#!/bin/sh
# Writes a 32-bit little-endian value into a PE file's headers at an offset from the PE
# signature, whose own offset is e_lfanew at 0x3C. Octal escapes, since POSIX printf has no \x.
# Usage: set_pe_u32.sh FILE OFFSET VALUE (OFFSET and VALUE in decimal or 0x hex).
set -eu
file=$1
offset=$2
value=$3
lfanew=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
bytes=""
for shift in 0 8 16 24; do
  bytes="$bytes$(printf '\\%03o' $(( (value >> shift) & 255 )))"
done
printf "$bytes" | dd of="$file" bs=1 seek=$((lfanew + offset)) conv=notrunc status=none
