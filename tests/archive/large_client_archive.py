#!/usr/bin/env python3
"""Writes a zip or a tar of a client as large as a real one, in seconds and without the disk
space: the game's data files are runs of zeros left as holes in a sparse file, and only the
client's own libraries and its small files are written.

Usage:
  large_client_archive.py FORMAT OUTPUT SIZE ENGINE CORE [FILE_SIZE]
    FORMAT     zip (zip64 where an offset passes 4 GiB) or tar (ustar/GNU headers)
    OUTPUT     the archive to write
    SIZE       about how many bytes the archive holds, e.g. 3000000000
    ENGINE     the file stored as system/Engine.dll
    CORE       the file stored as system/Core.dll
    FILE_SIZE  the size of each data file, 96 MiB by default; 1048576 gives a client's
               thousands of files (about 2,900 in 3 GB)

The folders are those of a client (maps, textures, animations, sounds, music), each data file
FILE_SIZE bytes of zeros, stored; the system folder comes last, as an archiver that orders
names puts it, with the two libraries (deflated in a zip) among small text files. Prints the
number of entries and the bytes that are not holes.
"""

import os
import struct
import sys
import tarfile
import time
import zlib

DATA_FILE_SIZE = 96 << 20
SMALL_FILES = 120  # the .int, .ini and .u files beside the libraries
FOLDERS = ["animations", "maps", "music", "sounds", "staticmeshes", "systextures", "textures"]


def zeros_crc(size):
    crc = 0
    block = bytes(1 << 20)
    left = size
    while left > 0:
        piece = min(left, len(block))
        crc = zlib.crc32(block[:piece] if piece < len(block) else block, crc)
        left -= piece
    return crc


def layout(total, engine, core, file_size):
    """(name, bytes or None, size): None for a run of zeros left as a hole."""
    with open(engine, "rb") as f:
        engine_bytes = f.read()
    with open(core, "rb") as f:
        core_bytes = f.read()
    entries = []
    count = max(1, total // file_size)
    for i in range(count):
        folder = FOLDERS[i * len(FOLDERS) // count]
        entries.append((f"client/{folder}/{folder[:4]}_{i:04d}.pak", None, file_size))
    system = [("client/system/Core.dll", core_bytes), ("client/system/Engine.dll", engine_bytes)]
    for i in range(SMALL_FILES):
        text = (f"[Section{i}]\nValue={i}\nName=file{i}\n" * 20).encode()
        system.append((f"client/system/file{i:03d}.int", text))
    system.sort()
    entries.extend((name, data, len(data)) for name, data in system)
    return entries


def write_zip(output, entries):
    crcs_of_zeros = {}
    central = []
    written = 0
    with open(output, "wb") as out:
        for name, data, size in entries:
            raw = name.encode()
            offset = out.tell()
            if data is None:
                if size not in crcs_of_zeros:
                    crcs_of_zeros[size] = zeros_crc(size)
                method, crc, packed, body = 0, crcs_of_zeros[size], size, None
            else:
                squeeze = zlib.compressobj(6, zlib.DEFLATED, -15)
                body = squeeze.compress(data) + squeeze.flush()
                method, crc, packed = 8, zlib.crc32(data), len(body)
            # local file header: version 4.5 (zip64), no flags, method, no time, crc, sizes
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x21,
                                  crc, packed, size, len(raw), 0) + raw)
            if body is None:
                out.seek(packed, os.SEEK_CUR)
            else:
                out.write(body)
                written += len(body)
            central.append((raw, method, crc, packed, size, offset))
        directory = out.tell()
        for raw, method, crc, packed, size, offset in central:
            extra = b""
            stored_offset = offset
            if offset >= 0xFFFFFFFF:
                extra = struct.pack("<HHQ", 0x0001, 8, offset)  # zip64 extra: the offset
                stored_offset = 0xFFFFFFFF
            out.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, method, 0, 0x21,
                                  crc, packed, size, len(raw), len(extra), 0, 0, 0, 0o100644 << 16,
                                  stored_offset) + raw + extra)
        end = out.tell()
        # zip64 end of central directory record, its locator, then the classic record
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(central),
                              len(central), end - directory, directory))
        out.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                              0xFFFFFFFF, 0))
        written += out.tell() - directory
    return written


def write_tar(output, entries):
    written = 0
    with open(output, "wb") as out:
        for name, data, size in entries:
            info = tarfile.TarInfo(name)
            info.size = size
            info.mode = 0o644
            info.mtime = 1400000000
            header = info.tobuf(format=tarfile.GNU_FORMAT)
            out.write(header)
            written += len(header)
            padded = (size + 511) // 512 * 512
            if data is None:
                out.seek(padded, os.SEEK_CUR)
            else:
                out.write(data + bytes(padded - size))
                written += padded
        out.write(bytes(1024))
        written += 1024
        out.truncate()
    return written


def main():
    if len(sys.argv) not in (6, 7) or sys.argv[1] not in ("zip", "tar"):
        sys.exit(__doc__)
    fmt, output, total, engine, core = sys.argv[1:6]
    file_size = int(sys.argv[6]) if len(sys.argv) == 7 else DATA_FILE_SIZE
    if file_size <= 0:
        sys.exit(__doc__)
    entries = layout(int(total), engine, core, file_size)
    started = time.monotonic()
    written = (write_zip if fmt == "zip" else write_tar)(output, entries)
    print(f"{len(entries)} entries, {os.path.getsize(output)} bytes, {written} of them written "
          f"({time.monotonic() - started:.1f} s)")


if __name__ == "__main__":
    main()
