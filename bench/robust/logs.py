#!/usr/bin/env python3
"""Log files under load.

1. Rotation: the service runs with per-minute files ("-log-rotate min") under
   load from 16 connections across at least one minute turn; afterwards the
   access lines of all files are counted against the requests answered, and
   every line must be one whole JSON object.
2. The log directory disappears under load and comes back: the service keeps
   answering; once the directory is back the lines go to a new file again.
3. The log directory fills up (a small tmpfs; needs root, skipped otherwise):
   the service keeps answering; once room is made again (another file is
   removed) the next lines follow in the same file, and every line in it is
   whole (a line cut by the full disk is not left to run into the next).

    python3 bench/robust/logs.py [--turns 1]
"""

import argparse
import asyncio
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import common


async def load(port, docs, stop, counts, rnd, tag):
    conn = common.Conn(port)
    while not stop.is_set():
        try:
            if rnd.random() < 0.3:
                status, _, _ = await conn.request("POST", common.ANALYSE + "?" + tag,
                                                  common.json_body(rnd.choice(docs)))
            else:
                status, _, _ = await conn.request("GET", "/ping?" + tag)
            counts[status] = counts.get(status, 0) + 1
        except (OSError, asyncio.IncompleteReadError) as e:
            counts["error"] = counts.get("error", 0) + 1
            conn.close()


async def drive(port, docs, seconds, conns=16, tag="x", during=None):
    stop = asyncio.Event()
    counts = {}
    rnd = random.Random(1)
    tasks = [asyncio.create_task(load(port, docs, stop, counts, random.Random(rnd.random()), tag))
             for _ in range(conns)]
    if during:
        await during()
    else:
        await asyncio.sleep(seconds)
    stop.set()
    await asyncio.gather(*tasks)
    return counts


def rotation(args, docs):
    # Start so that the load spans the minute turns asked for.
    svc = common.Service(args.binary, extra=["-log-rotate", "min"])
    secs = 60 * args.turns + 5 - time.time() % 60 + 2
    print("rotation: %d s of load with per-minute files" % secs)
    counts = asyncio.run(drive(svc.port, docs, secs))
    rc, took = svc.terminate()
    svc.kill()
    files = sorted(os.listdir(svc.log_dir))
    lines, broken = svc.log_lines()
    answered = sum(v for k, v in counts.items() if k != "error")
    access = len(common.access_lines(lines))
    per_file = []
    for f in files:
        with open(os.path.join(svc.log_dir, f), "rb") as fh:
            per_file.append((f, fh.read().count(b"\n")))
    print("  files: %s" % per_file)
    print("  answers %d %s, access lines %d, broken lines %d, exit %s in %.2fs" % (
        answered, counts, access, len(broken), rc, took))
    ok = len(files) >= 1 + args.turns and access == answered and not broken and rc == 0 \
        and "error" not in counts
    print("  rotation: %s" % ("pass" if ok else "FAIL"))
    return ok


def vanishing_dir(args, docs):
    svc = common.Service(args.binary)
    log_dir = svc.log_dir

    async def during():
        await asyncio.sleep(3)
        shutil.rmtree(log_dir)
        await asyncio.sleep(5)
        os.makedirs(log_dir)
        await asyncio.sleep(3)

    counts = asyncio.run(drive(svc.port, docs, 0, tag="gone", during=during))
    after = asyncio.run(drive(svc.port, docs, 2, tag="back"))
    alive, rc, took = svc.stop()
    svc.kill()
    lines, broken = svc.log_lines()
    back = len(common.access_lines(lines, "?back"))
    answered_back = sum(v for k, v in after.items() if k != "error")
    print("vanishing directory: answers while gone and back %s, after %s" % (counts, after))
    print("  access lines after it was back: %d of %d answers; broken %d; exit %s" % (
        back, answered_back, len(broken), rc))
    ok = alive and rc == 0 and "error" not in counts and back == answered_back and not broken
    print("  vanishing directory: %s" % ("pass" if ok else "FAIL"))
    return ok


def full_disk(args, docs):
    mnt = tempfile.mkdtemp(prefix="lexora-tmpfs-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mnt],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("full disk: skipped (cannot mount a tmpfs)")
        os.rmdir(mnt)
        return True
    try:
        # Something else takes most of the room; removing it later makes room
        # while the log file stays open with whatever the full disk left in it.
        with open(os.path.join(mnt, "ballast"), "wb") as f:
            f.write(b"\0" * (700 << 10))
        svc = common.Service(args.binary, log_dir=mnt)

        async def until_full():
            deadline = time.monotonic() + 120
            while shutil.disk_usage(mnt).free > 0 and time.monotonic() < deadline:
                await asyncio.sleep(0.2)
            await asyncio.sleep(3)  # and on for a while with the disk full

        counts = asyncio.run(drive(svc.port, docs, 0, tag="full", during=until_full))
        df = shutil.disk_usage(mnt)
        alive_full = svc.proc.poll() is None
        os.remove(os.path.join(mnt, "ballast"))
        with_full = common.read_log_lines(mnt)
        after = asyncio.run(drive(svc.port, docs, 1, conns=2, tag="room"))
        rc, took = svc.terminate()
        svc.kill()
        lines, broken = common.read_log_lines(mnt)
        full_lines, full_broken = len(with_full[0]), len(with_full[1])
        room = len(common.access_lines(lines, "?room"))
        answered_room = sum(v for k, v in after.items() if k != "error")
        print("full disk: answers while full %s (free %d bytes); file then held %d lines, %d "
              "broken" % (counts, df.free, full_lines, full_broken))
        print("  after making room: %d answers, %d access lines, %d broken; exit %s" % (
            answered_room, room, len(broken), rc))
        ok = alive_full and "error" not in counts and full_broken == 0 and not broken and \
            room == answered_room and rc == 0
        print("  full disk: %s" % ("pass" if ok else "FAIL"))
        return ok
    finally:
        subprocess.run(["umount", mnt])
        os.rmdir(mnt)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--turns", type=int, default=1, help="minute turns to cross")
    ap.add_argument("--binary", default=common.DEFAULT_BINARY)
    ap.add_argument("--only", choices=["rotation", "vanish", "full"])
    args = ap.parse_args()
    print("load average before: %s" % " ".join(common.loadavg()))
    docs = common.make_documents(common.load_texts(), 100, seed=3, lo=1024, hi=8192)
    ok = True
    if args.only in (None, "vanish"):
        ok &= vanishing_dir(args, docs)
    if args.only in (None, "full"):
        ok &= full_disk(args, docs)
    if args.only in (None, "rotation"):
        ok &= rotation(args, docs)
    print("load average after: %s" % " ".join(common.loadavg()))
    print("RESULT: %s" % ("pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
