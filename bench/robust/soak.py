#!/usr/bin/env python3
"""Soak: mixed load at 64 kept-alive connections for a long time.

The mix: analyse of real Russian documents of 1-50 KB (half of them HTML),
compare, ping, version, OPTIONS and unknown paths. Every minute it prints the
service's resident memory, open descriptors, threads, the requests answered
and the machine's load; at the end it checks that
  - no answer had a status its request did not ask for (analyse and compare
    200, ping and version 200, OPTIONS 200, unknown paths 404),
  - the process never ended, and ended with status 0 on SIGTERM,
  - every answer has its access line,
  - resident memory after warm-up stays flat (last minute within 10% of the
    minute after warm-up, reported) and descriptors do not grow.

    python3 bench/robust/soak.py [--minutes 30] [--conns 64]
"""

import argparse
import asyncio
import json
import random
import sys
import time

import common

WARMUP_MINUTES = 2


async def client(port, docs, stop, stats, rnd):
    conn = common.Conn(port)
    while not stop.is_set():
        k = rnd.random()
        try:
            if k < 0.45:
                kind, want = "analyse", 200
                res = await conn.request("POST", common.ANALYSE, common.json_body(rnd.choice(docs)))
            elif k < 0.60:
                a, b = rnd.choice(docs), rnd.choice(docs)
                kind, want = "compare", 200
                res = await conn.request("POST", common.COMPARE, json.dumps(
                    {"text1": a["content"], "text2": b["content"], "isHTML": a["isHTML"] and b["isHTML"]},
                    ensure_ascii=False))
            elif k < 0.75:
                kind, want = "ping", 200
                res = await conn.request("GET", "/ping")
            elif k < 0.85:
                kind, want = "version", 200
                res = await conn.request("GET", "/lexora/api/v1/version")
            elif k < 0.93:
                kind, want = "options", 200
                res = await conn.request("OPTIONS", common.ANALYSE)
            else:
                kind, want = "unknown", 404
                res = await conn.request("GET", "/no/such/path/%d" % rnd.randrange(1000))
        except (OSError, asyncio.IncompleteReadError, ValueError) as e:
            stats["errors"].append(repr(e))
            conn.close()
            continue
        status, _, body = res
        stats["answers"] += 1
        stats["by_kind"][kind] = stats["by_kind"].get(kind, 0) + 1
        if status != want:
            stats["unexpected"].append((kind, status, body[:120]))
        elif kind == "analyse" and b'"success":true' not in body:
            stats["unexpected"].append((kind, status, body[:120]))
    conn.close()


async def soak(args, svc, docs):
    stop = asyncio.Event()
    stats = {"answers": 0, "by_kind": {}, "unexpected": [], "errors": []}
    rnd = random.Random(args.seed)
    tasks = [asyncio.create_task(client(svc.port, docs, stop, stats, random.Random(rnd.random())))
             for _ in range(args.conns)]
    rows = []
    t0 = time.monotonic()
    last = 0
    print("%6s %9s %8s %5s %8s %8s %7s %s" % ("minute", "RSS MiB", "HWM MiB", "fds", "threads",
                                              "answers", "req/s", "load"))
    for minute in range(1, int(args.minutes) + 1):
        await asyncio.sleep(max(0, t0 + 60 * minute - time.monotonic()))
        if svc.proc.poll() is not None:
            print("service ended with %s" % svc.proc.returncode)
            break
        n = stats["answers"]
        row = (minute, svc.rss_kib() / 1024, svc.hwm_kib() / 1024, svc.fds(), svc.threads(), n,
               (n - last) / 60.0, " ".join(common.loadavg()))
        last = n
        rows.append(row)
        print("%6d %9.1f %8.1f %5d %8d %8d %7.1f %s" % row)
        sys.stdout.flush()
    stop.set()
    await asyncio.gather(*tasks)
    return stats, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=30)
    ap.add_argument("--conns", type=int, default=64)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--binary", default=common.DEFAULT_BINARY)
    args = ap.parse_args()
    common.raise_fd_limit()
    docs = common.make_documents(common.load_texts(), 400, seed=args.seed)
    sizes = sorted(len(d["content"].encode()) for d in docs)
    print("documents: %d, bytes min %d median %d max %d; load average %s" % (
        len(docs), sizes[0], sizes[len(sizes) // 2], sizes[-1], " ".join(common.loadavg())))
    with common.Service(args.binary) as svc:
        print("service ready after %.1fs, pid %d" % (svc.ready_after, svc.pid))
        stats, rows = asyncio.run(soak(args, svc, docs))
        alive, rc, took = svc.stop()
    lines, broken = svc.log_lines()
    access = len(common.access_lines(lines))
    print("answers %d by kind %s" % (stats["answers"], stats["by_kind"]))
    print("unexpected answers %d %s" % (len(stats["unexpected"]), stats["unexpected"][:3]))
    print("client errors %d %s" % (len(stats["errors"]), stats["errors"][:3]))
    print("access lines %d (answers %d), broken log lines %d" % (access, stats["answers"],
                                                                  len(broken)))
    print("alive to the end: %s; SIGTERM exit %s in %.2fs" % (alive, rc, took))
    ok = alive and rc == 0 and not stats["unexpected"] and not stats["errors"] and \
        access == stats["answers"] and not broken
    if len(rows) > WARMUP_MINUTES + 1:
        base, end = rows[WARMUP_MINUTES], rows[-1]
        growth = end[1] / base[1] - 1
        print("RSS after warm-up (minute %d) %.1f MiB, at the end %.1f MiB (%+.1f%%); fds %d -> %d" % (
            base[0], base[1], end[1], 100 * growth, base[3], end[3]))
        ok = ok and growth < 0.10 and end[3] <= base[3] + 5
    print("RESULT: %s" % ("pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
