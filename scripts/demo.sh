#!/usr/bin/env bash
# Builds l2buildinfo.exe and a sample client's Engine.dll and Core.dll from this project's
# own sources, runs the exe under Wine in a scratch "system" folder, and shows what a user
# sees: the console line and info.txt. Then l2buildinfo-scan reads the same client's files
# natively, for people and as JSON.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset win32 > /dev/null
cmake --build --preset win32 -j "$(nproc)" --target l2buildinfo engine_worked core_path > /dev/null
cmake --preset host > /dev/null
cmake --build --preset host -j "$(nproc)" --target l2buildinfo-scan > /dev/null

export WINEPREFIX=$PWD/build/win32/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
echo "Preparing Wine (the first time takes a few minutes)..."
bash tests/e2e/wine_prefix.sh start

scratch=$(mktemp -d)
mkdir "$scratch/system"
cp build/win32/l2buildinfo.exe "$scratch/system/"
cp build/win32/tests/e2e/dlls/engine_worked.dll "$scratch/system/Engine.dll"
cp build/win32/tests/e2e/dlls/core_path.dll "$scratch/system/Core.dll"

echo "\$ cd $scratch/system && wine l2buildinfo.exe"
rc=0
(cd "$scratch/system" && wine l2buildinfo.exe) || rc=$?
echo "exit code: $rc"
echo "\$ cat info.txt"
cat "$scratch/system/info.txt"
echo "(every line of info.txt ends in CR LF: $(stat -c %s "$scratch/system/info.txt") bytes)"
bash tests/e2e/wine_prefix.sh stop

scan=build/host/l2buildinfo-scan
echo
echo "\$ l2buildinfo-scan $scratch"
"$scan" "$scratch" || echo "exit code: $?"
echo "\$ l2buildinfo-scan --json $scratch | jq ."
"$scan" --json "$scratch" | jq .
echo "\$ l2buildinfo-scan --info-txt - $scratch | cmp - $scratch/system/info.txt"
"$scan" --info-txt - "$scratch" | cmp - "$scratch/system/info.txt" && echo "the same bytes as the exe's info.txt"
rm -rf "$scratch"

echo
if [ -f build/web/index.html ]; then
  echo "The web page, with the same reading in the browser: $PWD/build/web/index.html"
  echo "(open it from disk, or serve it: python3 -m http.server -d build/web)"
else
  echo "The web page: cmake --preset web && cmake --build --preset web, then open build/web/index.html"
fi
