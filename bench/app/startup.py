#!/usr/bin/env python3
"""Start-up time and resident size of the service.

Starts each given binary on a free loopback port, asks GET /ping every 5 ms
until it answers 200, and records the time from starting the process to that
first answer, then the resident size (VmRSS, and its peak VmHWM) read from
/proc right after it; then stops the process with SIGTERM. Binaries take turns
run after run, so a second binary (an older build, say) is measured in the
same conditions as the first.

    python3 bench/app/startup.py [--runs N] BINARY [BINARY ...]

Python 3.9+ standard library only; every wait has a deadline."""

import argparse
import http.client
import os
import signal
import socket
import statistics
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def ping(port):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=1)
    try:
        conn.request("GET", "/ping")
        return conn.getresponse().status == 200
    except OSError:
        return False
    finally:
        conn.close()


def one_run(binary, deadline_s=300):
    port = free_port()
    start = time.monotonic()
    proc = subprocess.Popen(
        [binary, "--host", "127.0.0.1", "--port", str(port), "--disable-stderr-log"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not ping(port):
            if proc.poll() is not None:
                raise RuntimeError(f"{binary} ended with status {proc.returncode}")
            if time.monotonic() - start > deadline_s:
                raise RuntimeError(f"{binary} gave no answer in {deadline_s} s")
            time.sleep(0.005)
        elapsed = time.monotonic() - start
        rss = status_kb(proc.pid, "VmRSS")
        hwm = status_kb(proc.pid, "VmHWM")
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return elapsed, rss / 1024, hwm / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("binaries", nargs="+")
    args = ap.parse_args()
    results = {b: [] for b in args.binaries}
    for _ in range(args.runs):
        for b in args.binaries:
            results[b].append(one_run(os.path.abspath(b)))
    for b, rows in results.items():
        t = [r[0] for r in rows]
        rss = [r[1] for r in rows]
        hwm = [r[2] for r in rows]
        print(f"{b}")
        print(f"  start to first ping s: median {statistics.median(t):.3f}  "
              f"range {min(t):.3f}..{max(t):.3f}  ({len(t)} runs)")
        print(f"  VmRSS MB after start:  median {statistics.median(rss):.0f}  "
              f"range {min(rss):.0f}..{max(rss):.0f}")
        print(f"  VmHWM MB (peak):       median {statistics.median(hwm):.0f}  "
              f"range {min(hwm):.0f}..{max(hwm):.0f}")


if __name__ == "__main__":
    main()
