#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, and does nothing when it is all there.
set -euo pipefail

need=(cmake g++ make clang libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
      g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 tmux wine wine32:i386 e2fsprogs zip file)

missing=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run this as root to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# wine32 comes from the i386 architecture.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
