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

suite() {
  local preset=$1 parallel=$2
  echo "== $preset"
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

suite host "$jobs"
suite host-asan "$jobs"
suite fuzz 3
suite win32 "$jobs"
# The web page's tests use the sample libraries of win32 and the JSON line of host.
suite web 2

passed=0
failed=0
for xml in "$results"/*.xml; do
  [ -f "$xml" ] || continue
  tests=$(grep -o -m1 'tests="[0-9]*"' "$xml" | tr -dc 0-9)
  failures=$(grep -o -m1 'failures="[0-9]*"' "$xml" | tr -dc 0-9)
  skipped=$(grep -o -m1 'skipped="[0-9]*"' "$xml" | tr -dc 0-9)
  passed=$((passed + tests - failures - ${skipped:-0}))
  failed=$((failed + failures))
done
[ $status -ne 0 ] && [ $failed -eq 0 ] && failed=1  # a suite that did not build
echo "total: $passed passed, $failed failed"
exit $status
