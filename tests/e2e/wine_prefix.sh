#!/usr/bin/env bash
# The tests' own Wine prefix: made once, then its server kept running for the cases.
set -eu
make_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i
    wineserver -w
  fi
}

case $1 in
  # Only made, its server gone when it is (scripts/test.sh makes it ahead of the cases).
  make)
    make_prefix
    ;;
  start)
    make_prefix
    # Started apart from our output: ctest waits until every holder of its pipes is gone.
    # A server left running for this prefix (a demo, an interrupted run) would make the
    # new one refuse to start.
    wineserver -k > /dev/null 2>&1 || true
    wineserver -w
    wineserver -p < /dev/null > /dev/null 2>&1
    ;;
  stop)
    wineserver -k || true
    ;;
esac
