#!/usr/bin/env bash
# l2buildinfo-scan.exe under Wine on sample clients built from our own sources: its JSON
# equals the Linux build's member for member (paths compared with / for \), a server's
# verdict on each client among them, its exit code too, and its --info-txt - bytes are the
# report's exactly (no CR added before LF).
set -u
source "$(dirname "$0")/e2e_lib.sh"

# Wine turns Unix file names into Windows ones through the locale's character set, and the
# clients' names here are UTF-8: without a UTF-8 locale "café" would reach the exe as
# Latin-1 mojibake.
export LC_ALL=C.UTF-8

require_host_scanner

work=$L2BI_SCAN_WORK
rm -rf "$work"
mkdir -p "$work"
cp "$L2BI_SCAN_EXE" "$work/l2buildinfo-scan.exe"

# client FOLDER ENGINE [CORE]: a client folder with the test libraries under the client's names.
client() {
  mkdir -p "$work/clients/$1"
  cp "$L2BI_DLLS/$2.dll" "$work/clients/$1/Engine.dll"
  [ $# -lt 3 ] || cp "$L2BI_DLLS/$3.dll" "$work/clients/$1/Core.dll"
}
client worked/system engine_worked core_path
client push59/system engine_push59 core_no_path
client label engine_label
client high_bytes/system engine_high_bytes core_hole_after
client no_export/system engine_no_export core_path
client "café/system" engine_worked core_bare_path
mkdir -p "$work/clients/broken"
echo "not a library" > "$work/clients/broken/ENGINE.DLL"

cd "$work"
# A zip of one client, read by both builds with libarchive in the same run; and a server's
# configuration as Windows editors write it (a byte-order mark, CRLF), held against each client.
(cd clients && bsdtar -c -f ../clients.zip --format zip worked)
printf '\xef\xbb\xbf# Delimiter is ;\r\nAllowedProtocolRevisions = 148 ; 152\r\n' > Server.ini
"$L2BI_HOST_SCAN" --json --server Server.ini clients clients.zip > linux.json 2> linux.err
linux_rc=$?
# Under qemu's emulation any multi-threaded Win32 program can crash inside the emulator
# ("qemu: uncaught target signal 11"), whatever it runs: there the Windows scanner scans with
# one job, which starts no thread. Where Wine runs natively it keeps its default jobs.
jobs=()
if wine_is_emulated; then
  jobs=(-j 1)
fi
wine l2buildinfo-scan.exe "${jobs[@]}" --json --server Server.ini clients clients.zip > windows.json 2> windows.err < /dev/null
windows_rc=$?
expect_eq "exit code" "$windows_rc" "$linux_rc"
expect_eq "clients" "$(wc -l < windows.json)" 8
expect_eq "the zip's client" "$(tail -n 1 windows.json | jq -r .folder)" "clients.zip: worked/system"
expect_eq "standard error" "$(cat windows.err)" ""
expect_eq "the server's verdict on the zip's client" \
  "$(tail -n 1 windows.json | jq -c '.server[0] | [.at, .accepts, .accepted]')" '["Server.ini:2",true,[148,152]]'

# Every member equal; the paths after turning \ into /.
normalise='.folder |= gsub("\\\\"; "/") | .engine |= gsub("\\\\"; "/") | .core |= (if . then gsub("\\\\"; "/") else . end)'
if ! jq -e . windows.json > /dev/null; then
  fail "the Windows JSON does not parse: $(head -c 300 windows.json)"
elif ! diff <(jq -S -c "$normalise" linux.json) <(jq -S -c "$normalise" windows.json) >&2; then
  fail "the Windows build's JSON differs from the Linux build's"
fi

# Standard output carries the report's bytes unchanged, for a folder given with a
# non-ASCII name too.
out_dir=$work
wine l2buildinfo-scan.exe --info-txt - clients/worked > worked.txt 2> worked.err < /dev/null
expect_eq "--info-txt exit code" "$?" 0
expect_bytes "--info-txt -" worked.txt "$worked_report"
wine l2buildinfo-scan.exe --info-txt café.txt "clients/café" > /dev/null 2> cafe.err < /dev/null
expect_eq "--info-txt to a file, non-ASCII path: exit code" "$?" 0
expect_bytes "--info-txt café.txt" café.txt \
  'D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE="2014-05-13 04:53:20"\r\nSTR_REF="\\UnTemplate.h"\r\n'

finish scan_wine
