#!/usr/bin/env bash
# Compares l2buildinfo-scan reading clients inside archives, in one hyperfine run, page cache
# warm, with libarchive's own bsdtar unpacking the same two libraries to /dev/null, the floor
# for any reader of those archives:
#   - one client (Engine.dll about 12 MiB, Core.dll about 3 MiB, 300 other files in its system
#     folder whose heads the scan reads for the file cipher, and 32 MiB of other game files
#     before the system folder) in a zip (deflate), and in a solid 7z whose system folder
#     comes last, so that every byte before the libraries must be unpacked to reach them;
#   - 20 zipped clients in one folder, scanned with -z by the default jobs and by -j 1, beside
#     the machine's own ceiling for reading those files (bench/read_files, 1 thread and one per
#     processor);
#   - peak memory for the one client in the 7z (GNU time).
# Goals: each one-client scan at most 1.1x bsdtar's; peak memory at most 64 MiB plus the two
# libraries' unpacked size. Prints medians and ratios.
#   bash bench/archive_compare.sh [WORK_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-$root/build/bench-archive}
clients=20

cmake --preset host > /dev/null
cmake --build --preset host -j 4 --target l2buildinfo-scan make_bench_client read_files > /dev/null
scan=$root/build/host/l2buildinfo-scan
make_client=$root/build/host/bench/make_bench_client
read_files=$root/build/host/bench/read_files

echo "Making the clients in $work..."
rm -rf "$work"
client=$work/L2EU-P152-D20140513-bench
mkdir -p "$client/system" "$client/maps" "$work/zips"
"$make_client" "$client/system/Engine.dll" "$client/system/Core.dll" 0
# Game files that compress as real ones do, somewhat: text-like runs with noise.
python3 - "$client" <<'PY'
import os, random, sys
client = sys.argv[1]
rng = random.Random(7)
for i in range(32):
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
             for _ in range(4096)]
    with open(os.path.join(client, "maps", f"{i:02d}_map.dat"), "wb") as out:
        while out.tell() < 1 << 20:
            out.write(b" ".join(rng.choice(words) for _ in range(64)) + bytes([rng.randrange(256)]))
mark = "Lineage2Ver413".encode("utf-16-le")
for i in range(300):
    with open(os.path.join(client, "system", f"table{i:03d}.dat"), "wb") as out:
        out.write(mark + rng.randbytes(16 * 1024))
PY
name=$(basename "$client")
# The zip in bsdtar's order; the 7z solid (libarchive writes one solid folder) with the
# system folder last.
(cd "$work" && bsdtar -c -f one.zip --format zip "$name")
(cd "$work" && bsdtar -c -f one.7z --format 7zip "$name/maps" "$name/system")
for i in $(seq -w 1 $clients); do
  mkdir -p "$work/c$i/system"
  "$make_client" "$work/c$i/system/Engine.dll" "$work/c$i/system/Core.dll" "$((10#$i))"
  (cd "$work" && bsdtar -c -f "zips/c$i.zip" --format zip "c$i")
  rm -rf "$work/c$i"
done
libraries=$(( $(stat -c %s "$client/system/Engine.dll") + $(stat -c %s "$client/system/Core.dll") ))
echo "one.zip $(stat -c %s "$work/one.zip") bytes, one.7z $(stat -c %s "$work/one.7z") bytes," \
     "the two libraries $libraries bytes; $clients zips of $(du -sb "$work/zips" | cut -f1) bytes"

# The programs must agree before they are timed: the scan finds the client and its cipher.
for archive in one.zip one.7z; do
  [ "$("$scan" --json "$work/$archive" | jq -r '.fileCiphers["413"]')" = 300 ]
  bsdtar -x -O -f "$work/$archive" '*/Engine.dll' '*/Core.dll' | cmp -s - <(cat "$client/system/Engine.dll" "$client/system/Core.dll")
done
[ "$("$scan" --json -z "$work/zips" | jq -s 'length')" = $clients ]
cat "$work"/one.* "$work"/zips/* > /dev/null

results=$work/hyperfine.json
hyperfine -N --warmup 3 --min-runs 15 --export-json "$results" \
  -n scan_zip "$scan --json $work/one.zip" \
  -n bsdtar_zip "bsdtar -x -O -f $work/one.zip */Engine.dll */Core.dll" \
  -n scan_7z "$scan --json $work/one.7z" \
  -n bsdtar_7z "bsdtar -x -O -f $work/one.7z */Engine.dll */Core.dll" \
  -n scan_zips "$scan --json -z $work/zips" \
  -n scan_zips_j1 "$scan --json -z -j 1 $work/zips" \
  -n read_threads_1 "$read_files 1 $(echo "$work"/zips/*)" \
  -n read_threads_n "$read_files $(nproc) $(echo "$work"/zips/*)" > /dev/null

median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$results"; }
for n in scan_zip bsdtar_zip scan_7z bsdtar_7z scan_zips scan_zips_j1 read_threads_1 read_threads_n; do
  printf -v "$n" '%s' "$(median "$n")"
done
peak_kib=$(/usr/bin/time -v "$scan" --json "$work/one.7z" 2>&1 > /dev/null |
           sed -n 's/.*Maximum resident set size (kbytes): //p')
peak_bsdtar_kib=$(/usr/bin/time -v bsdtar -x -O -f "$work/one.7z" '*/Engine.dll' '*/Core.dll' 2>&1 > /dev/null |
                  sed -n 's/.*Maximum resident set size (kbytes): //p')

verdict() { awk "BEGIN { exit !($1) }" && echo "met" || echo "NOT MET"; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "processors: $(nproc)"
echo "medians: scanner, one client in a zip     $(ms "$scan_zip");  bsdtar $(ms "$bsdtar_zip")"
echo "         scanner, one client in a solid 7z $(ms "$scan_7z");  bsdtar $(ms "$bsdtar_7z")"
echo "         scanner, $clients zips, default jobs  $(ms "$scan_zips");  -j 1 $(ms "$scan_zips_j1")"
echo "         read_files of the zips, 1 thread $(ms "$read_threads_1"); $(nproc) threads $(ms "$read_threads_n")"
echo "goals:   zip: scanner/bsdtar = $(ratio "$scan_zip" "$bsdtar_zip"), at most 1.1: $(verdict "$scan_zip <= 1.1 * $bsdtar_zip")"
echo "         7z:  scanner/bsdtar = $(ratio "$scan_7z" "$bsdtar_7z"), at most 1.1: $(verdict "$scan_7z <= 1.1 * $bsdtar_7z")"
echo "         $clients zips: -j 1/default = $(ratio "$scan_zips_j1" "$scan_zips")x; the machine's reading ceiling $(ratio "$read_threads_1" "$read_threads_n")x"
echo "         peak memory, one client in the 7z: $((peak_kib / 1024)) MiB (bsdtar $((peak_bsdtar_kib / 1024)) MiB), at most 64 MiB + $((libraries / 1048576)) MiB: $(verdict "$peak_kib * 1024 <= 67108864 + $libraries")"
