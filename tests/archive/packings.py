#!/usr/bin/env python3
"""A client packed by each of Debian's packers, every format and method, read by the scanner.

Usage: packings.py SCANNER CLIENT WORK STUB
  SCANNER  l2buildinfo-scan (l2buildinfo-scan.exe runs under Wine: there xar and lz4 are
           named problems, its libarchive being built without them)
  CLIENT   a client's root folder (its name makes a folder-name claim; system/ below it)
  WORK     a folder to pack into (emptied first)
  STUB     a Windows program to put in front of a zip, as a self-extracting archive's stub

Each packing is made here, at test time, by the packer itself. Each must give exactly the
facts the scanner reads from the unpacked client (every JSON member but the paths), or the
problem its row names, in the format's own words. The counts are printed.
"""

import json
import os
import shutil
import subprocess
import sys

PATHS = ("folder", "engine", "core", "archive")

# (archive's file name, shell command that writes it from the client's folder {c} into {o},
#  what the scanner must say: None for the client's facts, else words of its problem)
PACKINGS = [
    # Info-ZIP
    ("zip-deflate.zip", "zip -qr {o} {c}", None),
    ("zip-store.zip", "zip -qr0 {o} {c}", None),
    ("zip-bzip2.zip", "zip -qr -Z bzip2 {o} {c}", None),
    ("zip-split.zip", "zip -qr -s 64k {o} {c}", "join the parts with `zip -s 0`"),
    ("zip-padded.zip", "(printf 'bytes in front'; zip -qr - {c}) > {o}",
     "one with bytes in front of it whose offsets were not adjusted"),
    ("zip-sfx.exe", "zip -qr inner.zip {c} && cat {stub} inner.zip > {o} && zip -qA {o}", None),
    # 7-Zip
    ("7z-lzma2.7z", "7z a -bd -m0=LZMA2 {o} {c}", None),
    ("7z-lzma.7z", "7z a -bd -m0=LZMA {o} {c}", None),
    ("7z-ppmd.7z", "7z a -bd -m0=PPMd -mf=off {o} {c}", None),
    # 7-Zip puts BCJ before PPMd for libraries itself, which libarchive 3.6.2 cannot unpack.
    ("7z-ppmd-filtered.7z", "7z a -bd -m0=PPMd {o} {c}", "PPMd after BCJ"),
    ("7z-bzip2.7z", "7z a -bd -m0=BZip2 {o} {c}", None),
    ("7z-deflate.7z", "7z a -bd -m0=Deflate {o} {c}", None),
    ("7z-copy.7z", "7z a -bd -m0=Copy {o} {c}", None),
    ("7z-bcj-lzma.7z", "7z a -bd -m0=BCJ -m1=LZMA {o} {c}", None),
    ("7z-volumes.7z.001", "7z a -bd -v40k 7z-volumes.7z {c}", None),
    ("7z-deflate64.7z", "7z a -bd -m0=Deflate64 {o} {c}",
     "Engine.dll cannot be unpacked: the 7z method Deflate64 is not one libarchive unpacks"),
    ("7z-encrypted.7z", "7z a -bd -pnone {o} {c}",
     "Engine.dll is encrypted in the archive; no password is ever asked for"),
    ("7z-header-encrypted.7z", "7z a -bd -pnone -mhe=on {o} {c}",
     "7z-header-encrypted.7z: its list of entries is encrypted; no password is ever asked for"),
    ("7z-zip-deflate64.zip", "7z a -bd -tzip -mm=Deflate64 {o} {c}", "deflate64"),
    ("7z-zip-lzma.zip", "7z a -bd -tzip -mm=LZMA {o} {c}", None),
    ("7z-zip-bzip2.zip", "7z a -bd -tzip -mm=BZip2 {o} {c}", None),
    ("7z-tar.tar", "7z a -bd -ttar {o} {c}", None),
    # GNU tar
    ("tar-v7.tar", "tar --format=v7 -cf {o} {c}", None),
    ("tar-oldgnu.tar", "tar --format=oldgnu -cf {o} {c}", None),
    ("tar-gnu.tar", "tar --format=gnu -cf {o} {c}", None),
    ("tar-ustar.tar", "tar --format=ustar -cf {o} {c}", None),
    ("tar-posix.tar", "tar --format=posix -cf {o} {c}", None),
    ("tar.tar.gz", "tar -czf {o} {c}", None),
    ("tar.tar.bz2", "tar -cjf {o} {c}", None),
    ("tar.tar.xz", "tar -cJf {o} {c}", None),
    ("tar.tar.zst", "tar --zstd -cf {o} {c}", None),
    ("tar.tar.lz", "tar --lzip -cf {o} {c}", None),
    ("tar.tar.lzma", "tar --lzma -cf {o} {c}", None),
    ("tar.tar.lz4", "tar -I lz4 -cf {o} {c}", None),
    # (compress exits 2 when its output is no smaller, as the noise makes it: -f writes it.)
    ("tar.tar.Z", "tar -cf - {c} | compress -f -c > {o}", None),
    ("tar-pzstd.tar.zst", "tar -cf - {c} | pzstd -q -p 2 -o {o}", None),
    ("tar.tar.lzo", "tar --lzop -cf {o} {c}",
     "lzop-compressed data, which libarchive unpacks here only by running the lzop program"),
    # bsdtar
    ("bsdtar-v7.tar", "bsdtar --format v7 -cf {o} {c}", None),
    ("bsdtar.cpio", "bsdtar --format cpio -cf {o} {c}", None),
    ("bsdtar-newc.cpio", "bsdtar --format newc -cf {o} {c}", None),
    ("bsdtar.iso", "bsdtar --format iso9660 -cf {o} {c}", None),
    ("bsdtar.xar", "bsdtar --format xar -cf {o} {c}", None),
    ("bsdtar.zip", "bsdtar --format zip -cf {o} {c}", None),
    ("bsdtar.7z", "bsdtar --format 7zip -cf {o} {c}", None),
    # libarchive 3.6.2 lists a WARC but cannot pass over an entry read in part (nor can
    # bsdtar -x): the entries before are read, and the rest is said.
    ("bsdtar.warc", "bsdtar --format warc -cf {o} {c}", "damaged: Truncated input file"),
    # GNU cpio
    ("cpio-newc.cpio", "find {c} | cpio --quiet -o -H newc > {o}", None),
    ("cpio-odc.cpio", "find {c} | cpio --quiet -o -H odc > {o}", None),
    ("cpio-crc.cpio", "find {c} | cpio --quiet -o -H crc > {o}", None),
    ("cpio-bin.cpio", "find {c} | cpio --quiet -o -H bin > {o}", None),
    ("cpio-tar.tar", "find {c} | cpio --quiet -o -H tar > {o}", None),
    ("cpio-ustar.tar", "find {c} | cpio --quiet -o -H ustar > {o}", None),
    # genisoimage: Rock Ridge and Joliet names, and plain ISO 9660 names (8.3, upper case),
    # the client's system folder at the top of an image named as its root folder is.
    ("genisoimage-rr.iso", "genisoimage -quiet -R -J -o {o} .", None),
    ("{c}.iso", "genisoimage -quiet -o {o} {c}", None),
    # gcab
    ("gcab.cab", "gcab -c {o} $(find {c} -type f)", None),
]


def scan(scanner, path, cwd):
    # The Windows scanner runs under Wine, its Z: drive the machine's root.
    command = ["wine", scanner] if scanner.endswith(".exe") else [scanner]
    return subprocess.run(command + ["--json", "--hash", path], capture_output=True, cwd=cwd,
                          env=dict(os.environ, XDG_CONFIG_HOME=cwd, APPDATA=cwd), timeout=300)


def facts(line):
    member = json.loads(line)
    return {key: value for key, value in member.items() if key not in PATHS}


def main():
    scanner, client, work, stub = (os.path.abspath(a) for a in sys.argv[1:5])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    name = os.path.basename(client)
    # A file large enough to split, and to be more than one block in every format.
    shutil.copytree(client, os.path.join(work, name))
    with open(os.path.join(work, name, "system", "Textures.utx"), "wb") as filler:
        state = 1
        noise = bytearray()
        for _ in range(200_000):  # bytes no packer can shrink, the same every run
            state = (state * 1103515245 + 12345) % 2**31
            noise.append(state >> 16 & 255)
        filler.write(noise)
    unpacked = scan(scanner, name, work)
    if unpacked.returncode != 0:
        print("the unpacked client does not scan cleanly: %r" % unpacked.stderr)
        return 1
    expected = facts(unpacked.stdout)
    counts = {"facts": 0, "problem": 0}
    failures = []
    for output, command, problem in PACKINGS:
        output = output.format(c=name)
        folder = os.path.join(work, "packed-" + output)
        os.makedirs(folder)
        shutil.copytree(os.path.join(work, name), os.path.join(folder, name))
        made = subprocess.run(command.format(o=output, c=name, stub=stub), shell=True, cwd=folder,
                              capture_output=True)
        if made.returncode != 0:
            failures.append("%s: the packer failed: %r" % (output, made.stderr[-300:]))
            continue
        # The client's unpacked folder goes, so that only the archive is read.
        shutil.rmtree(os.path.join(folder, name))
        run = scan(scanner, output, folder)
        said = (run.stdout + run.stderr).decode("utf-8", "replace")
        if problem is None:
            lines = run.stdout.splitlines()
            if run.returncode != 0 or len(lines) != 1 or facts(lines[0]) != expected:
                failures.append("%s: not the unpacked client's facts (exit %d):\n%s" %
                                (output, run.returncode, said[:2000]))
                continue
            counts["facts"] += 1
        else:
            # Each line names the archive once, and no line says a fault that is not there.
            lines = run.stderr.decode("utf-8", "replace").splitlines()
            wrong = [line for line in lines if line.count(output) != 1]
            if "list of entries is encrypted" not in problem:
                wrong += [line for line in lines if "list of entries is encrypted" in line]
            if wrong:
                failures.append("%s: %r" % (output, wrong))
                continue
            if problem not in said or run.returncode != 1:
                failures.append("%s: %r not said (exit %d):\n%s" %
                                (output, problem, run.returncode, said[:2000]))
                continue
            counts["problem"] += 1
    print("%d packings: %d give the unpacked client's facts, %d their named problem" %
          (len(PACKINGS), counts["facts"], counts["problem"]))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
