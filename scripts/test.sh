#!/usr/bin/env bash
# Every test: the unit tests natively, again under ASan and UBSan, a short run of each fuzz
# target, the end-to-end tests of the real exe under Wine, and the web page in Chromium.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

jobs=$(nproc)
results=build/test-results
rm -rf "$results"
mkdir -p "$results"
status=0

# A build folder made by another generator than the presets' (Ninja) cannot be configured
# again: it is made anew.
fresh_folder() {
  local folder=build/$1
  [ "$1" = web ] && folder=build/web-build
  if [ -f "$folder/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$folder/CMakeCache.txt"; then
    rm -rf "$folder"
  fi
}

suite() {
  local preset=$1 parallel=$2
  echo "== $preset"
  fresh_folder "$preset"
  if ! cmake --preset "$preset" > "$results/$preset-configure.log" 2>&1; then
    cat "$results/$preset-configure.log"
    status=1
    return
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" > "$results/$preset-build.log" 2>&1; then
    tail -50 "$results/$preset-build.log"
    status=1
    return
  fi
  ctest --preset "$preset" -j "$parallel" --output-junit "$PWD/$results/$preset.xml" || status=1
}

# Wine makes the Windows tests' prefix once, on one processor, in about five minutes where it
# runs under qemu: it is made while the native suites build and run, not ahead of the Windows
# suite alone. The environment is the one the Windows tests give it (tests/e2e/CMakeLists.txt).
fresh_folder win32
mkdir -p build/win32
WINEPREFIX=$PWD/build/win32/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d' \
  bash tests/e2e/wine_prefix.sh make < /dev/null > "$results/wine-prefix.log" 2>&1 &
prefix_job=$!

suite host "$jobs"
suite host-asan "$jobs"
suite fuzz 3
# A prefix that could not be made here is made again, and its failure shown, by the suite's
# own first test.
wait $prefix_job || true
suite win32 "$jobs"
# The web page's tests use the sample libraries of win32 and the JSON line of host.
suite web 2

passed=0
failed=0
skipped=0
for xml in "$results"/*.xml; do
  [ -f "$xml" ] || continue
  tests=$(grep -o -m1 'tests="[0-9]*"' "$xml" | tr -dc 0-9)
  failures=$(grep -o -m1 'failures="[0-9]*"' "$xml" | tr -dc 0-9)
  skips=$(grep -o -m1 'skipped="[0-9]*"' "$xml" | tr -dc 0-9)
  passed=$((passed + tests - failures - ${skips:-0}))
  failed=$((failed + failures))
  skipped=$((skipped + ${skips:-0}))
  # In CI nothing passes by not running: a Wine or browser test that skipped (no Wine, no
  # Chromium, a build missing) fails the run.
  case "$(basename "$xml")" in
    win32.xml|web.xml)
      if [ "${CI:-}" = true ] && [ "${skips:-0}" -ne 0 ]; then
        echo "CI: these tests were skipped:" >&2
        grep -o '<testcase name="[^"]*"[^>]*status="notrun"' "$xml" | sed 's/<testcase name="\([^"]*\)".*/  \1/' >&2
        status=1
        failed=$((failed + skips))
      fi
      ;;
  esac
done
[ $status -ne 0 ] && [ $failed -eq 0 ] && failed=1  # a suite that did not build
echo "total: $passed passed, $failed failed, $skipped skipped"
exit $status
