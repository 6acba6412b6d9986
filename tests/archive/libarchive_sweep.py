#!/usr/bin/env python3
"""Runs the scanner on every test archive of libarchive's own source package.

Usage: libarchive_sweep.py SCANNER SOURCE WORK
       libarchive_sweep.py --decode SOURCE WORK
  SCANNER  l2buildinfo-scan, or the page's archive reading run by Node.js (archive_sweep.js:
           its own libarchive, built for the page, and the same rules)
  SOURCE   libarchive's unpacked Debian source package (its .uu files are the archives)
  WORK     a folder to decode them into (emptied first)
With --decode, the archives are only decoded (a fuzz target's seeds).

Each archive is decoded here, at test time, and given to the scanner as a PATH, alone. Every
one must end in a client, a line that says it holds none, or a named problem: the scanner
exits 0, 1 or 2 within the time allowed, never killed by a signal, and never silent. Where
`bsdtar -tf` lists an archive, the scanner must not say it is no archive. The counts of each
outcome are printed.
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys

TIMEOUT = 60  # seconds for one archive; a run takes well under one
NOT_AN_ARCHIVE = ": not an archive or library this program reads: "
# The one known difference: mtree lists of files on disk are refused by their "#mtree" mark,
# not by libarchive's guess, which takes almost any line of text for one; these three of
# libarchive's have no mark.
MTREE_WITHOUT_MARK = ("test_read_format_mtree_nomagic.mtree", "test_read_format_mtree_nomagic2.mtree",
                      "test_read_format_mtree_nomagic3.mtree")


def decode_uu(source, target):
    """Writes the data of the uuencoded `source` to `target`; False when it holds none."""
    data = bytearray()
    inside = False
    with open(source, "rb") as lines:
        for line in lines:
            if not inside:
                inside = line.startswith(b"begin ")
                continue
            if line.strip() == b"end":
                break
            line = line.rstrip(b"\r\n")
            if not line:
                continue
            # Each character carries six bits, (c - 32) & 63 ('`' is zero); the first
            # gives the line's count of bytes.
            count = (line[0] - 32) & 63
            bits = [(c - 32) & 63 for c in line[1:]]
            bits += [0] * (-len(bits) % 4)
            decoded = bytearray()
            for i in range(0, len(bits), 4):
                a, b, c, d = bits[i:i + 4]
                decoded += bytes([(a << 2 | b >> 4) & 255, (b << 4 | c >> 2) & 255, (c << 6 | d) & 255])
            data += decoded[:count]
    if not inside:
        return False
    with open(target, "wb") as out:
        out.write(data)
    return True


def sweep_one(scanner, path):
    try:
        command = ["node", scanner] if scanner.endswith(".js") else [scanner]
        run = subprocess.run(command + ["--json", path], capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return path, "hang", b"", b""
    try:
        # bsdtar itself never ends on one of them (a RAR 5 volume with a bad window size):
        # what it does not list within the time is taken as not listed.
        listed = subprocess.run(["bsdtar", "-tf", path], capture_output=True, timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        listed = False
    faults = []
    if run.returncode not in (0, 1, 2):
        faults.append("exit code %d" % run.returncode)
    if not run.stdout and not run.stderr:
        faults.append("silent")
    if b"Sanitizer" in run.stderr or b"runtime error:" in run.stderr:
        faults.append("a sanitizer's report")  # a sanitizer build of the scanner
    err = run.stderr.decode("utf-8", "replace")
    if listed and NOT_AN_ARCHIVE in err and os.path.basename(path) not in MTREE_WITHOUT_MARK:
        faults.append("bsdtar lists it, the scanner says it is no archive")
    if faults:
        return path, "; ".join(faults), run.stdout, run.stderr
    if os.path.basename(path) in MTREE_WITHOUT_MARK:
        outcome = "mtree list without its mark, not read"
    elif run.stdout:
        outcome = "client"
    elif "no client in it" in err:
        outcome = "no client"
    elif NOT_AN_ARCHIVE in err:
        outcome = "not an archive (bsdtar agrees)"
    else:
        outcome = "named problem"
    return path, outcome, run.stdout, run.stderr


def decode_all(source, work):
    """Decodes every test archive below `source`, one folder each below `work`."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    archives = []
    for root, _, names in os.walk(source):
        if "/test" not in root.replace(os.sep, "/"):
            continue
        for name in sorted(names):
            if not name.endswith(".uu"):
                continue
            # One folder per archive, so that a multi-volume set's other volumes are not
            # beside it and each archive is what it is alone.
            folder = os.path.join(work, "%d-%s" % (len(archives), name[:-3]))
            os.makedirs(folder, exist_ok=True)
            target = os.path.join(folder, name[:-3])
            if decode_uu(os.path.join(root, name), target):
                archives.append(target)
    return archives


def main():
    scanner, source, work = sys.argv[1:4]
    archives = decode_all(source, work)
    if len(archives) < 300:
        print("only %d test archives in %s: not libarchive's source" % (len(archives), source))
        return 1
    counts = {}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for path, outcome, out, err in pool.map(lambda p: sweep_one(scanner, p), archives):
            if outcome in ("client", "no client", "named problem", "not an archive (bsdtar agrees)",
                           "mtree list without its mark, not read"):
                counts[outcome] = counts.get(outcome, 0) + 1
            else:
                failures.append((path, outcome, out, err))
    print("%d of libarchive's test archives swept:" % len(archives))
    for outcome in sorted(counts):
        print("  %4d %s" % (counts[outcome], outcome))
    for path, outcome, out, err in failures:
        print("FAIL %s: %s\n  stdout: %r\n  stderr: %r" % (path, outcome, out[:300], err[:300]))
    return 1 if failures else 0


def decode_only():
    source, work = sys.argv[2:4]
    archives = decode_all(source, work)
    print("%d of libarchive's test archives decoded into %s" % (len(archives), work))
    return 0 if len(archives) >= 300 else 1


if __name__ == "__main__":
    sys.exit(decode_only() if sys.argv[1] == "--decode" else main())
