#!/usr/bin/env python3
"""Writes an archive of a folder, or one of the broken archives the scanner's tests need.

Usage:
  archive_of.py FORMAT OUTPUT FOLDER   every file below FOLDER, named relative to it, in one
                                       archive of FORMAT: zip, 7z, tar, tar.gz, tar.bz2, tar.xz,
                                       tar.zst (bsdtar's), rar4, rar5, cab (stored, built here)
  archive_of.py KIND OUTPUT FILE       an archive that holds FILE as Engine.dll in a way that
                                       is wrong: link (a link named Engine.dll), twice (two
                                       entries of that name), climbing (../Engine.dll),
                                       absolute (/Engine.dll), control (a name with a line
                                       feed), bomb (Engine.dll of 200 MiB of zeros), nested
                                       (a zip inside a zip)
"""

import io
import os
import subprocess
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_archives import stored_cab, stored_rar4, stored_rar5  # noqa: E402

BSDTAR = {
    "zip": ["--format", "zip"],
    "7z": ["--format", "7zip"],
    "tar": ["--format", "pax"],
    "tar.gz": ["--format", "pax", "-z"],
    "tar.bz2": ["--format", "pax", "-j"],
    "tar.xz": ["--format", "pax", "-J"],
    "tar.zst": ["--format", "pax", "--zstd"],
}
STORED = {"rar4": stored_rar4, "rar5": stored_rar5, "cab": stored_cab}


def files_below(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, folder).replace(os.sep, "/")] = file.read()
    return dict(sorted(files.items()))


def tar_with(output, members):
    with tarfile.open(output, "w") as tar:
        for info, data in members:
            tar.addfile(info, io.BytesIO(data) if data is not None else None)


def file_info(name, data):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    return info, data


def broken(kind, output, engine):
    if kind == "link":
        link = tarfile.TarInfo("client/system/Engine.dll")
        link.type = tarfile.SYMTYPE
        link.linkname = "../../elsewhere/Engine.dll"
        tar_with(output, [file_info("elsewhere/Engine.dll", engine), (link, None)])
    elif kind == "twice":
        tar_with(output, [file_info("client/system/Engine.dll", engine),
                          file_info("client/system/Engine.dll", engine)])
    elif kind in ("climbing", "absolute", "control"):
        name = {"climbing": "client/../../Engine.dll", "absolute": "/client/Engine.dll",
                "control": "cli\nent/Engine.dll"}[kind]
        # tarfile keeps the name as given; "good" is a client beside it that is read as usual.
        tar_with(output, [file_info(name, engine), file_info("good/Engine.dll", engine)])
    elif kind == "bomb":
        with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
            with archive.open("client/Engine.dll", "w", force_zip64=True) as entry:
                block = bytes(1 << 20)
                for _ in range(200):
                    entry.write(block)
            archive.writestr("good/Engine.dll", engine)
    elif kind == "nested":
        inner = io.BytesIO()
        with zipfile.ZipFile(inner, "w") as archive:
            archive.writestr("hidden/Engine.dll", engine)
        with zipfile.ZipFile(output, "w") as archive:
            archive.writestr("client/Engine.dll", engine)
            archive.writestr("client/inner.zip", inner.getvalue())
    else:
        raise SystemExit(f"archive_of.py: unknown kind {kind}")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    what, output, source = argv[1], os.path.abspath(argv[2]), argv[3]
    if what in BSDTAR:
        files = list(files_below(source))
        subprocess.run(["bsdtar", "-c", "-f", output, *BSDTAR[what], *files], cwd=source, check=True)
    elif what in STORED:
        with open(output, "wb") as out:
            out.write(STORED[what](files_below(source)))
    else:
        with open(source, "rb") as file:
            broken(what, output, file.read())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
