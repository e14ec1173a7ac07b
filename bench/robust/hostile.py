#!/usr/bin/env python3
"""Hostile clients beside normal load.

Normal clients (8 kept-alive connections: ping, version, analyse of a real
1-5 KB document, each followed by a short pause) run for the whole script; their
latency is measured first alone (baseline) and then while a second process
plays hostile clients:
  - slow clients sending one byte every 3 s (header or body): the 60 s read
    timeout must close them;
  - clients vanishing mid-request (FIN or RST) and mid-response;
  - thousands of idle kept-alive connections;
  - pipelined requests (100 in one write);
  - oversized headers and bodies, malformed request lines and chunked bodies;
  - with --tls: clients that never finish their TLS handshake.
The hostile clients stand for machines elsewhere; with --hostile-nice N their
process runs at that lower priority, so that the CPU they spend on their own
side (Python's TLS above all) weighs less on the measured service. The CPU time
of the service, the normal clients and the hostile clients in the hostile
phase is printed either way.
It checks the normal p99 stays within 2x the baseline p99, that every hostile
case got the answer it asked for, that the slow ones were freed by the read
timeout, and that descriptors come back to the baseline.

    python3 bench/robust/hostile.py [--tls] [--idle 3000] [--hostile-seconds 75]
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import random
import resource
import socket
import ssl
import struct
import sys
import time

import common

BASELINE_SECONDS = 20


# ------------------------------------------------------------- normal load

async def normal_client(port, tls, docs, lat, stop, rnd):
    conn = common.Conn(port, tls)
    while not stop.is_set():
        k = rnd.random()
        t0 = time.monotonic()
        try:
            if k < 0.4:
                status, _, _ = await conn.request("GET", "/ping")
            elif k < 0.5:
                status, _, _ = await conn.request("GET", "/lexora/api/v1/version")
            else:
                status, _, _ = await conn.request("POST", common.ANALYSE,
                                                  common.json_body(rnd.choice(docs)))
        except (OSError, asyncio.IncompleteReadError, ValueError) as e:
            lat["errors"].append(repr(e))
            conn.close()
            continue
        lat["cur"].append((time.monotonic() - t0, status))
        await asyncio.sleep(0.02)
    conn.close()


# ---------------------------------------------------------- hostile clients

def client_ctx():
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


async def connect(port, tls):
    return await asyncio.open_connection("127.0.0.1", port, ssl=client_ctx() if tls else None,
                                         limit=1 << 24)


async def until_closed(r, limit):
    """Seconds until the server closes the connection (None: still open at limit)."""
    t0 = time.monotonic()
    try:
        while True:
            data = await asyncio.wait_for(r.read(65536), timeout=limit - (time.monotonic() - t0))
            if not data:
                return time.monotonic() - t0
    except asyncio.TimeoutError:
        return None
    except (OSError, ssl.SSLError):
        return time.monotonic() - t0


async def slow_client(port, tls, res, body_phase):
    """One byte every 3 s; the read timeout must end it near 60 s."""
    try:
        r, w = await connect(port, tls)
    except OSError as e:
        res["slow_errors"].append(repr(e))
        return
    head = b"POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n"
    if body_phase:
        w.write(head)  # header at once, then a body that trickles
        data = b"x" * 1000
    else:
        data = head
    t0 = time.monotonic()
    closed = asyncio.create_task(until_closed(r, 100))
    for b in data:
        if closed.done():
            break
        try:
            w.write(bytes([b]))
            await w.drain()
        except (OSError, ssl.SSLError):
            break
        await asyncio.wait([closed], timeout=3)
    await closed
    res["slow_closed_after"].append(round(time.monotonic() - t0, 1))
    w.close()


async def vanishing(port, tls, res, stop, docs, rnd):
    """Clients gone mid-request (FIN or RST) and mid-response."""
    while not stop.is_set():
        kind = rnd.randrange(4)
        try:
            r, w = await connect(port, tls)
            body = common.json_body(rnd.choice(docs))
            req = b"POST %s HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % (
                common.ANALYSE.encode(), len(body)) + body
            if kind == 0:  # mid-request, FIN
                w.write(req[:rnd.randrange(1, len(req) - 1)])
                await w.drain()
            elif kind == 1:  # mid-request, RST
                w.write(req[:rnd.randrange(1, len(req) - 1)])
                await w.drain()
                sock = w.get_extra_info("socket")
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif kind == 2:  # whole request, gone before the answer
                w.write(req)
                await w.drain()
            else:  # gone after the first bytes of the answer
                w.write(req)
                await w.drain()
                await asyncio.wait_for(r.read(10), 30)
            w.close()
            res["vanished"] += 1
        except (OSError, ssl.SSLError, asyncio.TimeoutError) as e:
            res["vanish_errors"].append(repr(e))
        await asyncio.sleep(0.05)


async def idle_keepalive(port, tls, res, count, hold_until):
    conns = []
    for i in range(count):
        try:
            r, w = await connect(port, tls)
            w.write(b"GET /ping HTTP/1.1\r\nHost: x\r\n\r\n")
            await w.drain()
            status, _, _ = await asyncio.wait_for(common.read_response(r), 30)
            if status == 200:
                conns.append((r, w))
                res["idle_open"] = len(conns)
        except (OSError, ssl.SSLError, asyncio.TimeoutError, asyncio.IncompleteReadError) as e:
            res["idle_errors"].append(repr(e))
        if i % 50 == 49:
            await asyncio.sleep(0.05)  # open them over a few seconds
    await asyncio.sleep(max(0, hold_until - time.monotonic()))
    for _, w in conns:
        w.close()


async def pipelined(port, tls, res, stop):
    while not stop.is_set():
        try:
            r, w = await connect(port, tls)
            w.write(b"GET /ping HTTP/1.1\r\nHost: x\r\n\r\n" * 100)
            await w.drain()
            ok = 0
            for _ in range(100):
                status, _, body = await asyncio.wait_for(common.read_response(r), 30)
                ok += status == 200 and body == b'{"success":true}'
            res["pipelined"].append(ok)
            w.close()
        except (OSError, ssl.SSLError, asyncio.TimeoutError, asyncio.IncompleteReadError) as e:
            res["pipelined_errors"].append(repr(e))
        await asyncio.sleep(0.5)


BAD_REQUESTS = [
    # (name, bytes, acceptable answers: a status or "close" for a silent close)
    ("header over 1 MiB", b"GET /ping HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 1100000 + b"\r\n\r\n",
     {431}),
    ("many headers", b"GET /ping HTTP/1.1\r\n" + b"X-A: b\r\n" * 150000 + b"\r\n", {431}),
    ("many headers under the limit", b"GET /ping HTTP/1.1\r\n" + b"X-A: b\r\n" * 100000 + b"\r\n",
     {200}),
    ("declared body over the limit",
     b"POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 40000000\r\n\r\n", {413}),
    ("sent chunked body over the limit",
     b"POST /lexora/api/v1/analyse HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
     (b"100000\r\n" + b"x" * 0x100000 + b"\r\n") * 33 + b"0\r\n\r\n", {413}),
    ("garbage line", b"GARBAGE\r\n\r\n", {400}),
    ("no version", b"GET /ping\r\n\r\n", {400}),
    ("bad version", b"GET /ping HTTP/9.9\r\n\r\n", {400}),
    ("space in target", b"GET /pi ng HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
    ("control byte in method", b"G\x01T /ping HTTP/1.1\r\n\r\n", {400}),
    ("binary junk", bytes(random.Random(5).randrange(256) for _ in range(5000)), {400, "close"}),
    ("bad escape", b"GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", {400}),
    ("header without colon", b"GET /ping HTTP/1.1\r\nHost x\r\n\r\n", {400}),
    ("bad content length", b"POST /ping HTTP/1.1\r\nContent-Length: -5\r\n\r\n", {400}),
    ("two content lengths", b"POST /ping HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
     {400}),
    ("chunk size not hex", b"POST /ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", {400, "close"}),
    ("chunk size overflow",
     b"POST /ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n", {400, 413, "close"}),
    ("chunk shorter than said",
     b"POST /ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab\r\n0\r\n\r\n", {400, "close"}),
    ("chunk without its CRLF",
     b"POST /ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n\r\n", {400, "close"}),
    ("unknown transfer coding",
     b"POST /ping HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", {400, 200, "close"}),
    ("chunked and length",
     b"POST /ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n",
     {400, 200, "close"}),
]


async def bad_request(port, tls, name, data, want, res):
    try:
        r, w = await connect(port, tls)
        w.write(data)
        try:
            await w.drain()
        except (OSError, ssl.SSLError):
            pass
        try:
            status, _, _ = await asyncio.wait_for(common.read_response(r), 30)
            got = status
        except (asyncio.IncompleteReadError, OSError, ssl.SSLError, ValueError, IndexError):
            got = "close"
        w.close()
    except asyncio.TimeoutError:
        got = "hang"
    except OSError as e:
        got = repr(e)
    res["bad"].append((name, got, got in want))


async def bad_requests(port, tls, res, stop):
    rounds = 0
    while not stop.is_set() and rounds < 5:
        for name, data, want in BAD_REQUESTS:
            await bad_request(port, tls, name, data, want, res)
        rounds += 1
        await asyncio.sleep(2)


async def stalled_handshake(port, res, count):
    """TCP connections that start a TLS handshake and never finish it."""
    conns = []
    hello = bytes.fromhex("16030100c8010000c40303") + b"\x00" * 10  # a ClientHello cut short
    for i in range(count):
        try:
            r, w = await asyncio.open_connection("127.0.0.1", port)
            if i % 2:
                w.write(hello)
                await w.drain()
            conns.append((r, w, asyncio.create_task(until_closed(r, 100))))
        except OSError as e:
            res["handshake_errors"].append(repr(e))
    waits = await asyncio.gather(*(t for _, _, t in conns))
    res["handshake_closed_after"] = sorted(round(x, 1) if x is not None else -1 for x in waits)
    for _, w, _ in conns:
        w.close()


def hostile_main(port, tls, idle, seconds, docs, out, nice):
    common.raise_fd_limit()
    if nice:
        os.nice(nice)
    res = {k: [] for k in ("slow_closed_after", "slow_errors", "vanish_errors", "idle_errors",
                           "pipelined", "pipelined_errors", "bad", "handshake_errors",
                           "handshake_closed_after")}
    res.update(vanished=0, idle_open=0)

    async def run():
        stop = asyncio.Event()
        end = time.monotonic() + seconds
        rnd = random.Random(3)
        tasks = [asyncio.create_task(slow_client(port, tls, res, i % 2 == 1)) for i in range(40)]
        tasks.append(asyncio.create_task(idle_keepalive(port, tls, res, idle, end)))
        tasks += [asyncio.create_task(vanishing(port, tls, res, stop, docs, rnd)) for _ in range(2)]
        tasks.append(asyncio.create_task(pipelined(port, tls, res, stop)))
        tasks.append(asyncio.create_task(bad_requests(port, tls, res, stop)))
        if tls:
            tasks.append(asyncio.create_task(stalled_handshake(port, res, 200)))
        await asyncio.sleep(max(0, end - time.monotonic()))
        stop.set()
        await asyncio.wait(tasks, timeout=120)

    asyncio.run(run())
    ru = resource.getrusage(resource.RUSAGE_SELF)
    res["cpu_seconds"] = ru.ru_utime + ru.ru_stime
    out.put(res)


# -------------------------------------------------------------------- main

def summary(lat):
    values = [x for x, _ in lat]
    return {"n": len(values), "p50_ms": 1000 * common.percentile(values, 50),
            "p99_ms": 1000 * common.percentile(values, 99),
            "max_ms": 1000 * max(values) if values else float("nan"),
            "non200": sum(1 for _, s in lat if s != 200)}


async def main_async(args, svc, docs, small_docs):
    lat = {"cur": [], "errors": []}
    stop = asyncio.Event()
    rnd = random.Random(11)
    normal = [asyncio.create_task(normal_client(svc.port, args.tls, small_docs, lat, stop,
                                                random.Random(rnd.random()))) for _ in range(8)]
    await asyncio.sleep(3)  # warm-up
    lat["cur"] = []
    fds0 = svc.fds()
    await asyncio.sleep(BASELINE_SECONDS)
    base = lat["cur"]
    lat["cur"] = []
    out = multiprocessing.Queue()
    hostile = multiprocessing.Process(target=hostile_main,
                                      args=(svc.port, args.tls, args.idle, args.hostile_seconds,
                                            small_docs, out, args.hostile_nice))
    cpu0 = svc.cpu_seconds(), time.process_time()
    hostile.start()
    peak = {"fds": 0, "rss": 0, "threads": 0}
    t_end = time.monotonic() + args.hostile_seconds
    while time.monotonic() < t_end:
        await asyncio.sleep(1)
        peak["fds"] = max(peak["fds"], svc.fds())
        peak["rss"] = max(peak["rss"], svc.rss_kib())
        peak["threads"] = max(peak["threads"], svc.threads())
    loaded = lat["cur"]
    lat["cur"] = []
    peak["cpu"] = svc.cpu_seconds() - cpu0[0], time.process_time() - cpu0[1]
    loop = asyncio.get_running_loop()
    res = await loop.run_in_executor(None, out.get, True, 200)
    hostile.join(30)
    await asyncio.sleep(2)
    stop.set()
    await asyncio.gather(*normal)
    fds1 = svc.fds()
    return base, loaded, res, lat["errors"], fds0, fds1, peak


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tls", action="store_true")
    ap.add_argument("--idle", type=int, default=None,
                    help="idle kept-alive connections (3000; 1000 with --tls)")
    ap.add_argument("--hostile-seconds", type=float, default=75)
    ap.add_argument("--hostile-nice", type=int, default=0,
                    help="run the hostile clients at this lower priority (0: the same)")
    ap.add_argument("--binary", default=common.DEFAULT_BINARY)
    args = ap.parse_args()
    if args.idle is None:
        args.idle = 1000 if args.tls else 3000
    limit = common.raise_fd_limit()
    print("fd limit %d, load average before: %s" % (limit, " ".join(common.loadavg())))
    texts = common.load_texts()
    docs = common.make_documents(texts, 100, seed=5)
    small_docs = common.make_documents(texts, 100, seed=6, lo=1024, hi=5 * 1024)
    with common.Service(args.binary, tls=args.tls) as svc:
        base, loaded, res, errors, fds0, fds1, peak = asyncio.run(
            main_async(args, svc, docs, small_docs))
        alive, rc, took = svc.stop()
    b, l = summary(base), summary(loaded)
    print("normal alone:   %(n)d requests, p50 %(p50_ms).1f ms, p99 %(p99_ms).1f ms, "
          "max %(max_ms).1f ms, non-200 %(non200)d" % b)
    print("normal hostile: %(n)d requests, p50 %(p50_ms).1f ms, p99 %(p99_ms).1f ms, "
          "max %(max_ms).1f ms, non-200 %(non200)d" % l)
    ratio = l["p99_ms"] / b["p99_ms"]
    print("p99 ratio hostile/alone: %.2f (limit 2.0)" % ratio)
    print("normal client errors: %d %s" % (len(errors), errors[:3]))
    print("slow clients closed after (s): %s" % res["slow_closed_after"])
    print("idle kept-alive connections held: %d (errors %d %s)" % (
        res["idle_open"], len(res["idle_errors"]), res["idle_errors"][:2]))
    print("vanishing clients: %d (client-side errors %d %s)" % (
        res["vanished"], len(res["vanish_errors"]), res["vanish_errors"][:2]))
    print("pipelined batches of 100: %d, answered in full: %d (errors %d %s)" % (
        len(res["pipelined"]), sum(1 for x in res["pipelined"] if x == 100),
        len(res["pipelined_errors"]), res["pipelined_errors"][:2]))
    bad_fail = [(n, g) for n, g, ok in res["bad"] if not ok]
    seen = {}
    for n, g, _ in res["bad"]:
        seen.setdefault(n, set()).add(str(g))
    for n, g in seen.items():
        print("  bad request %-32s -> %s" % (n, ",".join(sorted(g))))
    print("bad requests: %d sent, %d unexpected %s" % (len(res["bad"]), len(bad_fail), bad_fail[:5]))
    if args.tls:
        hs = res["handshake_closed_after"]
        print("stalled TLS handshakes closed after (s): min %s max %s, errors %d" % (
            min(hs) if hs else None, max(hs) if hs else None, len(res["handshake_errors"])))
    print("descriptors: %d before, peak %d, %d after; peak RSS %d KiB, peak threads %d" % (
        fds0, peak["fds"], fds1, peak["rss"], peak["threads"]))
    print("CPU seconds in the hostile phase (%.0f s): service %.1f, normal clients %.1f, "
          "hostile clients %.1f (nice %d)" % (args.hostile_seconds, peak["cpu"][0], peak["cpu"][1],
                                              res["cpu_seconds"], args.hostile_nice))
    print("service alive after: %s; SIGTERM exit %s in %.2fs" % (alive, rc, took))
    print("load average after: %s" % " ".join(common.loadavg()))
    ok = (ratio <= 2.0 and alive and rc == 0 and not bad_fail and
          all(55 <= x <= 70 for x in res["slow_closed_after"]) and
          all(x == 100 for x in res["pipelined"]) and l["non200"] == 0 and
          fds1 <= fds0 + 5 and res["idle_open"] == args.idle)
    if args.tls:
        ok = ok and all(55 <= x <= 70 for x in res["handshake_closed_after"])
    print("RESULT: %s" % ("pass" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
