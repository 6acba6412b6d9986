#!/usr/bin/env python3
"""Writes a few small client-like files and archives of them in every format the archive
reader reads: for the cross builds' checks of their libarchive and as the archive fuzz
target's seeds.

Usage: make_archives.py OUTPUT_FOLDER

OUTPUT_FOLDER/files holds the files as archived, OUTPUT_FOLDER/archives the archives: bsdtar's
(zip, 7z with several methods, tar with each filter, an encrypted zip) and stored RAR 4,
RAR 5 and cab files built here byte by byte, which bsdtar cannot write.
"""

import os
import shutil
import struct
import subprocess
import sys
import zlib

# Relative paths and contents; one name outside ASCII, which every archive marks as UTF-8
# (tar as pax, RAR 4 with its Unicode flag): a name of no stated character set is read in
# the system's code page on Windows.
FILES = {
    "system/Engine.dll": bytes((i * 7 + (i >> 8)) & 0xFF for i in range(3000)),
    "system/Core.dll": b"MZ" + bytes(range(256)) * 4,
    "system/l2.ini": "Lineage2Ver413".encode("utf-16-le") + b"\x00" * 14,
    "Клиент/readme.txt": "Привет\n".encode("utf-8"),
}

BSDTAR = [
    ("store.zip", ["--format", "zip", "--options", "zip:compression=store"]),
    ("deflate.zip", ["--format", "zip"]),
    ("encrypted.zip", ["--format", "zip", "--options", "zip:encryption=traditional",
                       "--passphrase", "secret"]),
    ("lzma2.7z", ["--format", "7zip"]),
    ("lzma.7z", ["--format", "7zip", "--options", "7zip:compression=lzma1"]),
    ("bzip2.7z", ["--format", "7zip", "--options", "7zip:compression=bzip2"]),
    ("deflate.7z", ["--format", "7zip", "--options", "7zip:compression=deflate"]),
    ("ppmd.7z", ["--format", "7zip", "--options", "7zip:compression=ppmd"]),
    ("copy.7z", ["--format", "7zip", "--options", "7zip:compression=copy"]),
    ("plain.tar", ["--format", "pax"]),
    ("gzip.tar.gz", ["--format", "pax", "-z"]),
    ("bzip2.tar.bz2", ["--format", "pax", "-j"]),
    ("xz.tar.xz", ["--format", "pax", "-J"]),
    ("zstd.tar.zst", ["--format", "pax", "--zstd"]),
]


def crc16_of(data):
    return zlib.crc32(data) & 0xFFFF


def vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def stored_rar4(files):
    out = bytearray(b"Rar!\x1a\x07\x00")
    main = struct.pack("<BHHHI", 0x73, 0, 13, 0, 0)
    out += struct.pack("<H", crc16_of(main)) + main
    for name, data in files.items():
        encoded = name.encode("utf-8")
        # LONG_BLOCK (data follows), UNICODE (with no separate Unicode form: the name is UTF-8).
        header = struct.pack("<BHHIIBIIBBHI", 0x74, 0x8200, 32 + len(encoded), len(data), len(data),
                             2, zlib.crc32(data), 0x0021 << 16, 20, 0x30, len(encoded), 0x20)
        header += encoded
        out += struct.pack("<H", crc16_of(header)) + header + data
    end = struct.pack("<BHH", 0x7B, 0x4000, 7)
    out += struct.pack("<H", crc16_of(end)) + end
    return bytes(out)


def stored_rar5(files):
    def header(fields):
        sized = vint(len(fields)) + fields
        return struct.pack("<I", zlib.crc32(sized)) + sized

    out = bytearray(b"Rar!\x1a\x07\x01\x00")
    out += header(vint(1) + vint(0) + vint(0))
    for name, data in files.items():
        encoded = name.encode("utf-8")
        fields = (vint(2) + vint(2) + vint(len(data)) + vint(4) + vint(len(data)) + vint(0x20)
                  + struct.pack("<I", zlib.crc32(data)) + vint(0) + vint(0) + vint(len(encoded))
                  + encoded)
        out += header(fields) + data
    out += header(vint(5) + vint(0) + vint(0))
    return bytes(out)


def stored_cab(files):
    data = b"".join(files.values())
    names = [name.replace("/", "\\").encode("utf-8") for name in files]
    table = sum(16 + len(n) + 1 for n in names)
    blocks = [data[i:i + 32768] for i in range(0, len(data), 32768)]
    start = 36 + 8 + table
    total = start + sum(8 + len(b) for b in blocks)
    # attribs 0x80: the name is UTF-8.
    out = bytearray(b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, 44, 0, 3, 1, 1,
                                          len(files), 0, 0, 0))
    out += struct.pack("<IHH", start, len(blocks), 0)
    offset = 0
    for name, contents in zip(names, files.values()):
        out += struct.pack("<IIHHHH", len(contents), offset, 0, 0x0021, 0, 0xA0) + name + b"\x00"
        offset += len(contents)
    for block in blocks:
        out += struct.pack("<IHH", 0, len(block), len(block)) + block
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        print("usage: make_archives.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    folder = argv[1]
    files_folder = os.path.join(folder, "files")
    archives = os.path.join(folder, "archives")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(archives)
    for name, data in FILES.items():
        path = os.path.join(files_folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    for archive, options in BSDTAR:
        subprocess.run(["bsdtar", "-c", "-f", os.path.join(os.path.abspath(archives), archive),
                        *options, *FILES], cwd=files_folder, check=True)
    for archive, make in (("stored.rar", stored_rar4), ("stored5.rar", stored_rar5),
                          ("stored.cab", stored_cab)):
        with open(os.path.join(archives, archive), "wb") as out:
            out.write(make(FILES))
    # A 7z cut into volumes, as split -b 1000 -d -a 3 --numeric-suffixes=1 would.
    with open(os.path.join(archives, "copy.7z"), "rb") as whole:
        data = whole.read()
    for number, at in enumerate(range(0, len(data), 1000), start=1):
        with open(os.path.join(archives, f"volumes.7z.{number:03d}"), "wb") as out:
            out.write(data[at:at + 1000])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
