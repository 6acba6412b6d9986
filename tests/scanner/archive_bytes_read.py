#!/usr/bin/env python3
"""The scanner reads what it needs of a large archive, not the whole of it: a zip and a tar of
a client of 3 GB (its system folder last, as an archiver that orders names puts it), each
scanned by the real l2buildinfo-scan --json --hash, which must answer for the client inside
and must have read, by the kernel's count of its read calls, less than a hundredth of the
archive.

Usage: archive_bytes_read.py SCANNER WORK_FOLDER
"""

import json
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE = os.path.join(HERE, "..", "archive", "large_client_archive.py")
ARCHIVE_SIZE = 3_000_000_000
# The libraries' own bytes (15 MiB, stored as they are: random bytes do not deflate) and a
# block for each of the archive's headers: well under this.
MOST_READ = 30_000_000


def bytes_read(command):
    """The run's exit status, standard output, and the bytes its read calls returned."""
    with open(os.devnull, "wb") as nothing:
        run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=nothing)
        out = run.stdout.read()
        # Still a zombie here, with its counts, until it is waited for.
        os.waitid(os.P_PID, run.pid, os.WEXITED | os.WNOWAIT)
        with open(f"/proc/{run.pid}/io") as io:
            counts = dict(line.split(": ") for line in io.read().splitlines())
        return run.wait(), out, int(counts["rchar"])


def main():
    scanner, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    chance = random.Random(29)
    engine, core = os.path.join(work, "Engine.dll"), os.path.join(work, "Core.dll")
    with open(engine, "wb") as f:
        f.write(chance.randbytes(12 << 20))
    with open(core, "wb") as f:
        f.write(chance.randbytes(3 << 20))
    failed = False
    for fmt in ("zip", "tar"):
        archive = os.path.join(work, f"client.{fmt}")
        subprocess.run([sys.executable, MAKE, fmt, archive, str(ARCHIVE_SIZE), engine, core],
                       check=True, stdout=subprocess.DEVNULL)
        size = os.path.getsize(archive)
        status, out, read = bytes_read([scanner, "--json", "--hash", archive])
        lines = [json.loads(line) for line in out.decode().splitlines()]
        print(f"{fmt}: read {read / 1e6:.1f} MB of {size / 1e9:.2f} GB "
              f"({read / size:.4%}); exit {status}")
        folders = [line["folder"] for line in lines]
        if status not in (0, 1) or folders != [f"{archive}: client/system"]:
            print(f"  expected one client in {archive}: client/system, got {folders}")
            failed = True
        if read >= MOST_READ:
            print(f"  more than {MOST_READ} bytes read: the archive was read, not sought through")
            failed = True
        os.remove(archive)
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
