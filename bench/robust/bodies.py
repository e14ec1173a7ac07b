#!/usr/bin/env python3
"""Hostile request bodies against the real service: each must get a clear
answer (200 with the whole analysis, or 400 "bad_request"; 413 past the body
limit) within a bounded time, and the process must stay within bounded memory.

Two parts:
  - heavy bodies of several MiB (deep JSON nesting, huge strings and numbers,
    invalid UTF-8, HTML bombs, texts of one character, punctuation or
    combining marks), one at a time, with the time of each and the growth of
    the process's peak resident memory;
  - random and mutated JSON requests (seeded), several thousand, each checked
    for a well-formed answer.

    python3 bench/robust/bodies.py [--mib 8] [--mutations 3000] [--seed 1]
"""

import argparse
import asyncio
import json
import random
import sys
import time

import common

LIMIT_SECONDS = 120


def heavy_cases(mib):
    n = mib << 20
    doc = common.make_documents(common.load_texts(200), 1, seed=2, lo=40000, hi=50000)[0]
    real = doc["content"] if not doc["isHTML"] else doc["content"]

    def req(content, html=False, title="", **extra):
        d = {"title": title, "content": content, "isHTML": html}
        d.update(extra)
        return json.dumps(d, ensure_ascii=False).encode()

    depth = n // 2
    cases = [
        ("json: array nested %d deep" % n, b"[" * n, 400),
        ("json: object nested in content", b'{"content":' + b'{"a":' * (n // 5), 400),
        # The reader follows 10000 levels of nesting, no more.
        ("json: nesting in an unknown key, closed",
         b'{"x":' + b"[" * depth + b"]" * depth + ',"content":"мир"}'.encode(), 400),
        ("json: nesting 10000 deep in an unknown key",
         b'{"x":' + b"[" * 9999 + b"]" * 9999 + ',"content":"мир"}'.encode(), 200),
        ("json: string of %d bytes" % n, req("я" * (n // 2)), 200),
        # A number no double can hold is refused, even under an ignored key.
        ("json: number of %d digits" % n, b'{"content":"a","x":' + b"9" * n + b"}", 400),
        ("json: exponent 1e999999", b'{"content":"a","x":1e999999}', 400),
        ("json: fraction of %d digits" % n, b'{"content":"a","x":0.' + b"1" * n + b"}", 200),
        ("json: number for content", b'{"content":' + b"1" * 1000 + b"}", 400),
        ("json: invalid UTF-8 text", b'{"content":"' + bytes(range(0x80, 0x100)) * (n // 128) + b'"}',
         200),
        ("json: 100000 duplicate keys", ('{' + '"content":"слово",' * 100000 + '"title":"т"}').encode(), 200),
        ("json: 1000000 unknown keys", b"{" + b",".join(b'"k%d":%d' % (i, i) for i in range(1000000)) +
         ',"content":"мир"}'.encode(), 200),
        ("json: escapes only", b'{"content":"' + b"\\u0430" * (n // 6) + b'"}', 200),
        ("html: nested %d deep" % (n // 5), req("<div>" * (n // 5) + real, True), 200),
        ("html: endless attributes", req("<p " + "a=1 " * (n // 4) + ">текст</p>", True), 200),
        ("html: unclosed attribute value", req('<p title="' + "а" * (n // 2), True), 200),
        ("html: megabytes of entities", req("&amp;&#1078;&nbsp;&notanentity;" * (n // 32), True),
         200),
        ("html: numeric entity overflow", req("&#99999999999999999999;" * (n // 24), True), 200),
        ("html: unclosed comment", req("<!--" + "а" * (n // 2), True), 200),
        ("html: script without end", req("<script>" + "a<b>" * (n // 4), True), 200),
        ("html: only less-than signs", req("<" * n, True), 200),
        ("text: one letter repeated", req("а" * (n // 2)), 200),
        ("text: one word repeated", req("москва " * (n // 13)), 200),
        ("text: one digit repeated", req("7" * n), 200),
        ("text: only punctuation", req("!?.,;:-()\"«»…" * (n // 16)), 200),
        ("text: only combining marks", req("\u0301" * (n // 2)), 200),
        ("text: only spaces and newlines", req(" \n\t" * (n // 3)), 200),
        ("text: letters with combining marks", req("а\u0301\u0300" * (n // 6)), 200),
        ("text: NUL characters", req("\u0000" * (n // 6)), 200),
        ("text: emoji", req("😀" * (n // 4)), 200),
        ("text: one hyphenated word", req("-".join(["ок"] * (n // 5))), 200),
        ("text: real document x %d" % (n // len(real.encode())), req(real * (n // len(real.encode()))),
         200),
    ]
    return cases


def mutate(rnd, data):
    b = bytearray(data)
    for _ in range(rnd.randrange(1, 8)):
        op = rnd.randrange(7)
        if not b:
            b += b"{"
        i = rnd.randrange(len(b))
        if op == 0:
            b[i] = rnd.randrange(256)
        elif op == 1:
            del b[i:i + rnd.randrange(1, 20)]
        elif op == 2:
            b[i:i] = rnd.choice([b"{", b"}", b"[", b"]", b'"', b"\\", b",", b":", b"null", b"true",
                                 b"1e309", b"-0", b"\\ud800", b"\xff", b"\xc0\x80", b"\x00"])
        elif op == 3:
            j = rnd.randrange(len(b))
            b[i:i] = b[j:j + rnd.randrange(1, 64)]
        elif op == 4:
            b = b[:i]
        elif op == 5:
            b[i:i] = b"[" * rnd.randrange(1, 5000)
        else:
            b[i:i] = rnd.choice([b'"content":', b'"isHTML":', b'"title":', b'"CONTENT":'])
    return bytes(b)


def random_request(rnd, docs):
    d = dict(rnd.choice(docs))
    for k in list(d):
        r = rnd.random()
        if r < 0.1:
            d[k] = rnd.choice([None, 1, 1.5, [], {}, "", True, "x" * 10, [d[k]]])
        elif r < 0.15:
            del d[k]
    if rnd.random() < 0.2:
        d[rnd.choice(["Content", "TITLE", "isHtml", "requestID"])] = rnd.choice(["a", True, None])
    return json.dumps(d, ensure_ascii=rnd.random() < 0.5).encode()


def check_answer(status, body):
    """'' when the answer is a clear one, else what is wrong."""
    if status == 413:
        return ""
    if status not in (200, 400):
        return "status %d" % status
    try:
        env = json.loads(body)
    except ValueError:
        return "body is not JSON"
    if status == 200:
        if env.get("success") is not True or set(env.get("data", {})) != {
                "tokens", "readingTime", "slang", "sign", "language", "categories", "keywords",
                "people", "brand", "countries", "geo"}:
            return "200 without the whole analysis"
    elif env.get("error", {}).get("code") != "bad_request":
        return "400 without bad_request"
    return ""


async def one(port, body, path=common.ANALYSE):
    conn = common.Conn(port)
    try:
        t0 = time.monotonic()
        status, _, answer = await asyncio.wait_for(conn.request("POST", path, body), LIMIT_SECONDS)
        return status, answer, time.monotonic() - t0
    finally:
        conn.close()


async def run(args, svc):
    failures = 0
    print("heavy bodies (%d MiB scale), one at a time:" % args.mib)
    print("%-45s %9s %6s %8s %10s" % ("case", "bytes", "status", "seconds", "peak MiB"))
    for name, body, want in heavy_cases(args.mib):
        try:
            status, answer, took = await one(svc.port, body)
            problem = check_answer(status, answer)
            if not problem and status != want:
                problem = "expected %d" % want
        except asyncio.TimeoutError:
            status, took, problem = 0, LIMIT_SECONDS, "no answer within %ds" % LIMIT_SECONDS
        except (OSError, asyncio.IncompleteReadError) as e:
            status, took, problem = 0, 0, "connection: %r" % e
        failures += bool(problem)
        print("%-45s %9d %6d %8.2f %10.0f %s" % (name[:45], len(body), status, took,
                                                 svc.hwm_kib() / 1024, problem))
        sys.stdout.flush()
    rnd = random.Random(args.seed)
    docs = common.make_documents(common.load_texts(300), 50, seed=args.seed, lo=200, hi=5000)
    seeds = [common.json_body(d) for d in docs]
    counts = {}
    bad = []
    t0 = time.monotonic()
    conn = common.Conn(svc.port)
    for i in range(args.mutations):
        body = mutate(rnd, rnd.choice(seeds)) if i % 2 else random_request(rnd, docs)
        path = common.ANALYSE if i % 5 else common.COMPARE
        try:
            status, _, answer = await asyncio.wait_for(conn.request("POST", path, body), 60)
        except (asyncio.TimeoutError, OSError, asyncio.IncompleteReadError) as e:
            bad.append((i, "connection: %r" % e, body[:80]))
            conn.close()
            continue
        counts[status] = counts.get(status, 0) + 1
        if path == common.ANALYSE:
            problem = check_answer(status, answer)
        else:
            problem = "" if status in (200, 400) else "status %d" % status
        if problem:
            bad.append((i, problem, body[:80]))
    conn.close()
    print("mutated and random JSON: %d requests in %.1fs, statuses %s, unclear answers %d %s" % (
        args.mutations, time.monotonic() - t0, counts, len(bad), bad[:3]))
    return failures + len(bad)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mib", type=int, default=8)
    ap.add_argument("--mutations", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--binary", default=common.DEFAULT_BINARY)
    args = ap.parse_args()
    print("load average before: %s" % " ".join(common.loadavg()))
    with common.Service(args.binary) as svc:
        print("resident after start: %d MiB" % (svc.rss_kib() / 1024))
        failures = asyncio.run(run(args, svc))
        print("resident at the end: %d MiB, peak %d MiB" % (
            svc.rss_kib() / 1024, svc.hwm_kib() / 1024))
        alive, rc, took = svc.stop()
        print("alive: %s; SIGTERM: exit %s in %.2fs" % (alive, rc, took))
    print("load average after: %s" % " ".join(common.loadavg()))
    ok = failures == 0 and alive and rc == 0
    print("RESULT: %s" % ("pass" if ok else "FAIL (%d)" % failures))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
