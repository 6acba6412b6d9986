#!/usr/bin/env bash
# Runs archive_check.exe under Wine: wine_check.sh OUTPUT EXE ARGUMENT...
# Its output goes to a file first, then to ours: a Wine service that the program starts
# inherits the program's output, and ctest would wait for it as long as it holds our pipe.
set -u
output=$1
shift
wine "$@" > "$output" 2>&1 < /dev/null
status=$?
cat "$output"
exit $status
