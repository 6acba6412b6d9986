#!/bin/sh
# Writes a link time stamp into a PE file's header: TimeDateStamp, 8 bytes into the PE header.
set -eu
exec sh "$(dirname "$0")/set_pe_u32.sh" "$1" 8 "$2"
