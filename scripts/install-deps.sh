#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12; quick when all is there.
set -euo pipefail

need=(cmake g++ make clang libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
      g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 binutils tmux e2fsprogs
      wine wine32:i386 wine64 libwine:i386
      libcli11-dev nlohmann-json3-dev libtomlplusplus-dev nettle-dev python3 jq hyperfine time
      dpkg-dev file ninja-build
      libarchive-dev libarchive-tools zlib1g-dev libbz2-dev liblzma-dev libzstd-dev liblz4-dev
      libxml2-dev libicu-dev zip zstd lz4 cpio genisoimage p7zip-full lzip lzop ncompress gcab
      emscripten terser chromium)

missing=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: $1; run this as root" >&2
    exit 1
  fi
}

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "$@"
}

if [ ${#missing[@]} -ne 0 ]; then
  as_root "missing packages: ${missing[*]}"
  # wine32 comes from the i386 architecture.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt_install "${missing[@]}"
fi

# The Windows and web builds compile libarchive and its compression libraries from Debian's
# source packages (apt-get source, which needs deb-src entries for the machine's suites).
sources=/etc/apt/sources.list.d/l2buildinfo-src.sources
if [ ! -e $sources ]; then
  as_root "Debian's source package lists ($sources) are not set up"
  cat > $sources <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt-get update -q
fi

# The web page's browser tests run on Node.js and take their driver from the npm registry;
# a machine that has its own Node.js keeps it.
if ! command -v npm > /dev/null; then
  as_root "Node.js and npm are missing"
  apt_install nodejs npm
fi

# Wine runs 32-bit programs through its 32-bit loader, an i386 Linux program. A kernel
# built without 32-bit support cannot start it; there the loader runs under qemu's user
# mode emulation instead, slowly but faithfully.
if ! /usr/lib/wine/wine --version > /dev/null 2>&1; then
  as_root "this kernel cannot run i386 programs and qemu's i386 emulation is not set up"
  dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed' ||
    apt_install qemu-user-static
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
  if [ ! -e $binfmt/qemu-i386 ]; then
    # ELF, 32-bit, little-endian, executable or shared object, machine 3 (i386).
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      > $binfmt/register
  fi
  /usr/lib/wine/wine --version > /dev/null
fi
