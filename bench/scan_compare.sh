#!/usr/bin/env bash
# Compares l2buildinfo-scan, in one hyperfine run, on a client of realistic size (Engine.dll
# about 12 MiB, Core.dll about 3 MiB) and on an archive of 100 such clients (distinct core
# files, engines hard-linked), page cache warm, against:
#   (a) l2buildinfo.exe under Wine in the client's folder, with the wine server running
#       (left out where Wine runs under qemu's emulation: a start takes about a minute);
#   (b) strings -a Core.dll | grep -m1 'UnTemplate\.h', which finds one of the four facts;
#   (c) cat of every core file of the archive to /dev/null, and cat of the one Core.dll;
#   and the archive scanned with -j 1 and -j 64 beside the default jobs (one per processor);
#   (d) the machine itself: cat, and sha256sum, of every core of the archive in one group
#       per processor, the groups run one after another and then side by side, which tells
#       how much faster this machine reads files, and computes over them, side by side (a
#       virtual machine's processors may share cores, and its page cache may not take reads
#       from many at once); and the cores read whole in one process, 64 KiB to a read, by one
#       thread and by one thread per processor (bench/read_files), which is what the scan
#       does of them without the search: the ceiling for any parallel scan here.
# Goals: 20x faster than (a), 5x faster than (b); the archive with the default jobs in at
# most half the time of (c), at least 3x faster than with -j 1 (on 8 processors), and -j 64
# no more than 10% slower than the default; one client in at most 1.1x the time of cat
# Core.dll (this pair also timed without a shell, and judged so); at most 64 MiB of peak
# memory for the archive (GNU time). Prints medians and ratios.
#   bash bench/scan_compare.sh [WORK_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-$root/build/bench-scan}
clients=100

cmake --preset host > /dev/null
cmake --build --preset host -j 4 --target l2buildinfo-scan make_bench_client read_files > /dev/null
cmake --preset win32 > /dev/null
cmake --build --preset win32 -j 4 --target l2buildinfo > /dev/null
scan=$root/build/host/l2buildinfo-scan
make_client=$root/build/host/bench/make_bench_client
read_files=$root/build/host/bench/read_files

echo "Making the clients in $work..."
rm -rf "$work"
mkdir -p "$work/one/system"
"$make_client" "$work/one/system/Engine.dll" "$work/one/system/Core.dll" 0
cp "$root/build/win32/l2buildinfo.exe" "$work/one/system/"
for i in $(seq -w 1 $clients); do
  mkdir -p "$work/archive/client$i/system"
  # The engine is the same for every seed: each client gets its own core file and a hard
  # link to the first engine.
  "$make_client" "$work/archive/client$i/system/core_engine.tmp" "$work/archive/client$i/system/Core.dll" "$((10#$i))"
  rm "$work/archive/client$i/system/core_engine.tmp"
  ln "$work/one/system/Engine.dll" "$work/archive/client$i/system/Engine.dll"
done
echo "engine $(stat -c %s "$work/one/system/Engine.dll") bytes, core $(stat -c %s "$work/one/system/Core.dll") bytes, $clients clients"

export WINEPREFIX=$root/build/win32/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
bash tests/e2e/wine_prefix.sh start || true  # fails when a server already runs: that one serves
trap 'bash "$root/tests/e2e/wine_prefix.sh" stop' EXIT

# The programs must agree before they are timed.
(cd "$work/one/system" && wine l2buildinfo.exe > /dev/null)
"$scan" --info-txt - "$work/one" | cmp - "$work/one/system/info.txt"
[ "$("$scan" --json "$work/archive" | jq -s 'map(select(.problems == [])) | length')" = $clients ]
cat "$work"/archive/*/system/Core.dll > /dev/null  # every file in the page cache

# Under qemu's emulation each Wine start takes about a minute: the exe is left out there,
# and Wine's server and its emulated helper processes are stopped before the timing, since
# they would take processor time from everything timed.
wine_runs=(-n exe_wine "cd $work/one/system && wine l2buildinfo.exe > /dev/null")
if grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2> /dev/null; then
  wine_runs=()
  bash tests/e2e/wine_prefix.sh stop
fi

results=$work/hyperfine.json
# The cores in one group per processor, each group one process: "$in_groups P command".
in_groups="ls $work/archive/*/system/Core.dll | xargs -n $(( (clients + $(nproc) - 1) / $(nproc) )) -P"
hyperfine --warmup 3 --min-runs 20 --export-json "$results" \
  -n scan_one "$scan --json $work/one > /dev/null" \
  -n cat_core "cat $work/one/system/Core.dll > /dev/null" \
  "${wine_runs[@]}" \
  -n strings_grep "strings -a $work/one/system/Core.dll | grep -m1 'UnTemplate\\.h' > /dev/null" \
  -n scan_archive "$scan --json $work/archive > /dev/null" \
  -n scan_archive_j1 "$scan -j 1 --json $work/archive > /dev/null" \
  -n scan_archive_j64 "$scan -j 64 --json $work/archive > /dev/null" \
  -n cat_cores "cat $work/archive/*/system/Core.dll > /dev/null" \
  -n cat_groups_in_turn "$in_groups 1 cat > /dev/null" \
  -n cat_groups_side_by_side "$in_groups $(nproc) cat > /dev/null" \
  -n sha_groups_in_turn "$in_groups 1 sha256sum > /dev/null" \
  -n sha_groups_side_by_side "$in_groups $(nproc) sha256sum > /dev/null" \
  -n read_threads_1 "$read_files 1 $work/archive/*/system/Core.dll" \
  -n read_threads_n "$read_files $(nproc) $work/archive/*/system/Core.dll"

# hyperfine cannot take the shell's own start out of commands this short precisely (it says
# so): the one client and cat of its core, single programs both, are timed once more side by
# side without a shell, and their goal is judged on that pair.
results_one=$work/hyperfine-one.json
hyperfine -N --warmup 10 --min-runs 300 --export-json "$results_one" \
  -n scan_one_bare "$scan --json $work/one" \
  -n cat_core_bare "cat $work/one/system/Core.dll"

median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "${2:-$results}"; }  # empty when not run
scan_one_bare=$(median scan_one_bare "$results_one")
cat_core_bare=$(median cat_core_bare "$results_one")
# The rest from the main run, each in a variable of the benchmark's name.
for name in scan_one cat_core exe_wine strings_grep scan_archive scan_archive_j1 \
            scan_archive_j64 cat_cores cat_groups_in_turn cat_groups_side_by_side \
            sha_groups_in_turn sha_groups_side_by_side read_threads_1 read_threads_n; do
  printf -v "$name" '%s' "$(median "$name")"
done
peak_kib=$(/usr/bin/time -v "$scan" --json "$work/archive" 2>&1 > /dev/null |
           sed -n 's/.*Maximum resident set size (kbytes): //p')

# The condition is an awk expression over numbers, evaluated as such.
verdict() { awk "BEGIN { exit !($1) }" && echo "met" || echo "NOT MET"; }
ms() { awk -v s="$1" 'BEGIN { printf "%.2f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" -v digits="${3:-1}" 'BEGIN { printf "%." digits "f", a / b }'; }

echo
echo "processors: $(nproc)"
echo "medians: scanner, one client      $(ms "$scan_one"); without a shell $(ms "$scan_one_bare")"
echo "         cat Core.dll             $(ms "$cat_core"); without a shell $(ms "$cat_core_bare")"
[ -n "$exe_wine" ] && echo "         (a) exe under Wine       $(ms "$exe_wine")"
echo "         (b) strings | grep       $(ms "$strings_grep")"
echo "         scanner, $clients clients     $(ms "$scan_archive")"
echo "         the same, -j 1           $(ms "$scan_archive_j1")"
echo "         the same, -j 64          $(ms "$scan_archive_j64")"
echo "         (c) cat of $clients cores     $(ms "$cat_cores")"
echo "         (d) cat of the cores in $(nproc) groups, in turn       $(ms "$cat_groups_in_turn")"
echo "                                     side by side  $(ms "$cat_groups_side_by_side")"
echo "             sha256sum of them in $(nproc) groups, in turn  $(ms "$sha_groups_in_turn")"
echo "                                     side by side  $(ms "$sha_groups_side_by_side")"
echo "             the cores read in one process by 1 thread      $(ms "$read_threads_1")"
echo "                                        by $(nproc) threads     $(ms "$read_threads_n")"
echo "machine: side by side, reading runs $(ratio "$cat_groups_in_turn" "$cat_groups_side_by_side")x and computing $(ratio "$sha_groups_in_turn" "$sha_groups_side_by_side")x as fast as in turn;"
echo "         threads of one process read the cores $(ratio "$read_threads_1" "$read_threads_n")x as fast as one thread"
if [ -n "$exe_wine" ]; then
  echo "goals:   (a)/scanner = $(ratio "$exe_wine" "$scan_one")x, at least 20x: $(verdict "$exe_wine >= 20 * $scan_one")"
else
  echo "goals:   (a) left out: Wine runs under emulation here"
fi
echo "         (b)/scanner = $(ratio "$strings_grep" "$scan_one")x, at least 5x: $(verdict "$strings_grep >= 5 * $scan_one")"
echo "         one client/cat Core.dll, without a shell = $(ratio "$scan_one_bare" "$cat_core_bare" 2), at most 1.1: $(verdict "$scan_one_bare <= 1.1 * $cat_core_bare")"
echo "         archive/(c) = $(ratio "$scan_archive" "$cat_cores"), at most 0.5: $(verdict "$scan_archive <= 0.5 * $cat_cores")"
echo "         -j 1/default = $(ratio "$scan_archive_j1" "$scan_archive")x, at least 3x: $(verdict "$scan_archive_j1 >= 3 * $scan_archive")"
echo "         -j 64/default = $(ratio "$scan_archive_j64" "$scan_archive"), at most 1.1: $(verdict "$scan_archive_j64 <= 1.1 * $scan_archive")"
echo "         peak memory, $clients clients: $((peak_kib / 1024)) MiB ($peak_kib KiB), at most 64 MiB: $(verdict "$peak_kib <= 65536")"
