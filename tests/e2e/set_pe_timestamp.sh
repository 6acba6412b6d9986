#!/bin/sh
# Writes a link time stamp into a PE file's header: TimeDateStamp, 8 bytes into the PE
# header, whose offset is e_lfanew at 0x3C. Octal escapes, since POSIX printf has no \x.
set -eu
file=$1
stamp=$2
lfanew=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
bytes=""
for shift in 0 8 16 24; do
  bytes="$bytes$(printf '\\%03o' $(( (stamp >> shift) & 255 )))"
done
printf "$bytes" | dd of="$file" bs=1 seek=$((lfanew + 8)) conv=notrunc status=none
