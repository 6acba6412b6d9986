#!/usr/bin/env bash
# A long run of every fuzz target, beside the short ones of the test command:
#
#   scripts/fuzz_long.sh [SECONDS] [TARGET...]
#
# Each target runs SECONDS (default 600) over its committed corpus (fuzz/corpus/TARGET) and
# the inputs of earlier long runs (build/fuzz/fuzz/corpus/TARGET, where new ones are kept).
# The targets that read images also start from real library files where this machine has
# them: the Windows images that Debian's Wine packages install, made into inputs of each
# target's form in build/fuzz/seeds/TARGET at every run and never committed; the archive
# target from libarchive's own test archives, the same way. Targets run
# side by side, as many at once as there are processors (FUZZ_JOBS to change it).
#
# An input that finds a fault is left in build/fuzz/findings/TARGET/ (crash-, timeout-, oom-
# or leak- and its digest), kept until the next long run of that target; the run ends with
# their list and exit code 1. Fix the fault, then commit the input to fuzz/corpus/TARGET/
# under a name that says what it holds.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(probe image report image_file readers catalogue archive)
jobs=${FUZZ_JOBS:-$(nproc)}
# Real images larger than this make every run of a target slow; the many below it are plenty.
max_seed_bytes=${FUZZ_SEED_BYTES:-262144}

cmake --preset fuzz > /dev/null || exit 1
cmake --build --preset fuzz -j "$(nproc)" > build/fuzz-long-build.log 2>&1 || {
  tail -30 build/fuzz-long-build.log
  exit 1
}
bin=build/fuzz/fuzz

# The Windows images of Debian's Wine packages: 32-bit ones for every image target, and the
# 64-bit ones too for the file target, which must refuse them.
images32=()
images64=()
for folder in /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows; do
  [ -d "$folder" ] && while IFS= read -r -d '' f; do images32+=("$f"); done \
    < <(find "$folder" -maxdepth 1 -type f -size -"$((max_seed_bytes / 1024))"k -print0)
done
for folder in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows; do
  [ -d "$folder" ] && while IFS= read -r -d '' f; do images64+=("$f"); done \
    < <(find "$folder" -maxdepth 1 -type f -size -"$((max_seed_bytes / 1024))"k -print0)
done
echo "real images as seeds: ${#images32[@]} 32-bit, ${#images64[@]} 64-bit (under $max_seed_bytes bytes)"

seeds_for() {
  local target=$1 folder=build/fuzz/seeds/$1
  rm -rf "$folder"
  if [ "$target" = archive ]; then
    # libarchive's own test archives, from its Debian source package at the pin the Windows
    # and web builds use, decoded here at every run and never committed.
    local version source=$PWD/build/fuzz/libarchive_tests
    version=$(sed -n 's/^set(L2BI_LIBARCHIVE_VERSION \(.*\))$/\1/p' CMakeLists.txt)
    cmake -DPACKAGE=libarchive -DVERSION="$version" -DDOWNLOADS="$source/downloads" \
      -DSOURCE_DIR="$source/source" -P cmake/debian_source.cmake > /dev/null &&
      python3 tests/archive/libarchive_sweep.py --decode "$source/source" "$folder"
    return
  fi
  case "$target" in
    image_file | readers | image) ;;
    *) return ;;
  esac
  # The two architectures' images share names: a folder each (libFuzzer reads corpora whole,
  # subfolders too).
  mkdir -p "$folder/i386" "$folder/x86_64"
  [ ${#images32[@]} -gt 0 ] &&
    printf '%s\0' "${images32[@]}" | xargs -0 -n 200 "$bin/make_fuzz_seeds" "$target" "$folder/i386" > /dev/null
  [ "$target" = image_file ] && [ ${#images64[@]} -gt 0 ] &&
    printf '%s\0' "${images64[@]}" | xargs -0 -n 200 "$bin/make_fuzz_seeds" "$target" "$folder/x86_64" > /dev/null
  return 0
}

run_target() {
  local target=$1
  local findings=build/fuzz/findings/$target
  rm -rf "$findings"  # the last run's, which it listed
  mkdir -p "$findings" "$bin/corpus/$target"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/")
  [ "$target" = image_file ] && options+=(-malloc_limit_mb=64)
  local corpora=("$bin/corpus/$target" "fuzz/corpus/$target")
  # The archive target's seeds are archives of every format, made by its build, and
  # libarchive's own test archives (seeds_for).
  [ "$target" = archive ] && corpora+=("$bin/seeds/archive/archives")
  if [ -d "build/fuzz/seeds/$target" ]; then
    corpora+=("build/fuzz/seeds/$target")
    # Seeds larger than anything the committed corpus holds: let the inputs grow to them.
    options+=(-max_len="$((max_seed_bytes + 64))")
  fi
  ASAN_OPTIONS=detect_leaks=1 "$bin/fuzz_$target" "${options[@]}" "${corpora[@]}" \
    > "build/fuzz/findings/$target.log" 2>&1
  echo "$target: $(grep -E '^stat::number_of_executed_units' "build/fuzz/findings/$target.log" | tr -dc 0-9) runs," \
    "$(find "$findings" -type f | wc -l) finding(s)"
}

for target in "${targets[@]}"; do
  [ -x "$bin/fuzz_$target" ] || { echo "no target fuzz_$target" >&2; exit 2; }
  seeds_for "$target"
done

running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=$(for target in "${targets[@]}"; do find "build/fuzz/findings/$target" -type f; done)
if [ -n "$found" ]; then
  echo "inputs that found faults (logs in build/fuzz/findings/TARGET.log):"
  echo "$found"
  exit 1
fi
echo "no findings"
