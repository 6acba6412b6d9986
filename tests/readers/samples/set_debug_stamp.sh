#!/bin/sh
# Writes a TimeDateStamp into the CodeView entry of a library that GNU ld linked with
# --build-id: ld leaves it 0, and the tests want a date to read back. ld puts the debug
# entry (28 bytes) right before its "RSDS" record; the entry's Type is checked first.
# Usage: set_debug_stamp.sh LIBRARY STAMP
set -eu
library=$1
stamp=$2

record=$(grep -obUa RSDS "$library" | head -n 1 | cut -d: -f1)
if [ -z "$record" ] || [ "$record" -lt 28 ]; then
  echo "set_debug_stamp.sh: $library: no RSDS record" >&2
  exit 1
fi
entry=$((record - 28))
type=$(od -An -tu4 -j $((entry + 12)) -N4 "$library" | tr -d ' ')
if [ "$type" != 2 ]; then
  echo "set_debug_stamp.sh: $library: no CodeView entry before the record (type $type)" >&2
  exit 1
fi
bytes=$(printf '\\%03o\\%03o\\%03o\\%03o' $((stamp & 255)) $((stamp >> 8 & 255)) \
        $((stamp >> 16 & 255)) $((stamp >> 24 & 255)))
printf "$bytes" | dd of="$library" bs=1 seek=$((entry + 4)) conv=notrunc status=none
