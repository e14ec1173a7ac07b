#!/usr/bin/env python3
"""SIGTERM while 64 connections are busy, repeated.

Each round starts the service, drives 64 kept-alive connections with analyse
(real documents), compare and ping requests for a moment, sends SIGTERM in the
middle of that load and checks:
  - the process ends with status 0 within the 3-second grace plus a margin;
  - the last log line is "finish" and every log line is whole JSON;
  - every answer a client received has its access line (the log lost
    nothing that was queued).

    python3 bench/robust/shutdown.py [--rounds 20] [--binary build/app/lexora]
"""

import argparse
import asyncio
import random
import sys
import time

import common

GRACE, MARGIN = 3.0, 2.0


async def client(port, docs, stats, stop_at, rnd):
    conn = common.Conn(port)
    while True:
        kind = rnd.random()
        try:
            if kind < 0.6:
                body = common.json_body(rnd.choice(docs))
                status, _, _ = await conn.request("POST", common.ANALYSE, body)
            elif kind < 0.8:
                a, b = rnd.choice(docs), rnd.choice(docs)
                status, _, _ = await conn.request(
                    "POST", common.COMPARE,
                    common.json.dumps({"text1": a["content"], "text2": b["content"],
                                       "isHTML": a["isHTML"] and b["isHTML"]}))
            else:
                status, hdrs, _ = await conn.request("GET", "/ping")
            stats["answers"] += 1
            stats["status"][status] = stats["status"].get(status, 0) + 1
        except (OSError, asyncio.IncompleteReadError, ValueError, IndexError):
            stats["cut"] += 1  # the server closed the connection (shutdown)
            conn.close()
            if time.monotonic() > stop_at:
                return
            try:
                await conn.open()
            except OSError:
                return  # listener closed
        if time.monotonic() > stop_at:
            conn.close()
            return


async def round_load(svc, docs, busy_for, seed):
    stats = {"answers": 0, "cut": 0, "status": {}}
    rnd = random.Random(seed)
    stop_at = time.monotonic() + busy_for + GRACE + MARGIN + 5
    tasks = [asyncio.create_task(client(svc.port, docs, stats, stop_at, random.Random(rnd.random())))
             for _ in range(64)]
    await asyncio.sleep(busy_for)
    loop = asyncio.get_running_loop()
    rc, took = await loop.run_in_executor(None, svc.terminate, 60)
    await asyncio.wait(tasks, timeout=30)
    return stats, rc, took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--busy", type=float, default=2.0, help="seconds of load before SIGTERM")
    ap.add_argument("--binary", default=common.DEFAULT_BINARY)
    args = ap.parse_args()
    common.raise_fd_limit()
    docs = common.make_documents(common.load_texts(), 200, seed=7)
    print("load average before: %s" % " ".join(common.loadavg()))
    failures = 0
    takes = []
    for i in range(args.rounds):
        svc = common.Service(args.binary)
        stats, rc, took = asyncio.run(round_load(svc, docs, args.busy, i))
        svc.kill()
        lines, broken = svc.log_lines()
        msgs = [l["msg"] for l in lines]
        access = len(common.access_lines(lines))
        problems = []
        if rc != 0:
            problems.append("exit status %s" % rc)
        if took > GRACE + MARGIN:
            problems.append("took %.2fs" % took)
        if not msgs or msgs[-1] != "finish":
            problems.append("last line %r" % (msgs[-1] if msgs else None))
        if "terminate signal" not in msgs or "stop http listen" not in msgs:
            problems.append("shutdown lines missing")
        if broken:
            problems.append("%d broken lines" % len(broken))
        if access < stats["answers"]:
            problems.append("%d access lines < %d answers" % (access, stats["answers"]))
        takes.append(took)
        failures += bool(problems)
        print("round %2d: exit %s in %.2fs, %d answers (%s), %d cut, %d access lines%s" % (
            i + 1, rc, took, stats["answers"],
            ",".join("%d:%d" % kv for kv in sorted(stats["status"].items())), stats["cut"],
            access, "; PROBLEMS: " + "; ".join(problems) if problems else ""))
        sys.stdout.flush()
    print("rounds %d, failed %d, shutdown seconds min %.2f median %.2f max %.2f" % (
        args.rounds, failures, min(takes), common.percentile(takes, 50), max(takes)))
    print("load average after: %s" % " ".join(common.loadavg()))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
