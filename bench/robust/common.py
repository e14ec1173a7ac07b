"""Shared pieces of the robustness scripts: the service as a child process on a
loopback port, a small keep-alive HTTP/1.1 client, real documents, and the
reading of the service's log files.

Python 3.9+ standard library only. Every wait has a deadline."""

import asyncio
import glob
import json
import os
import random
import signal
import socket
import ssl
import subprocess
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_BINARY = os.path.join(ROOT, "build", "app", "lexora")
SHARED = os.path.join(ROOT, "..", "shared")
ANALYSE = "/lexora/api/v1/analyse"
COMPARE = "/lexora/api/v1/compare"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def raise_fd_limit(want=20000):
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(soft, want), hard), hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def make_certificate(directory):
    cert, key = os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Service:
    """The binary on 127.0.0.1:<free port>, logging to files only."""

    def __init__(self, binary=DEFAULT_BINARY, log_dir=None, extra=(), tls=False,
                 start_limit=180):
        self.tmp = tempfile.mkdtemp(prefix="lexora-robust-")
        self.log_dir = log_dir or os.path.join(self.tmp, "logs")
        os.makedirs(self.log_dir, exist_ok=True)
        self.port = free_port()
        self.tls = tls
        args = [binary, "-host", "127.0.0.1", "-port", str(self.port), "-log-dir", self.log_dir,
                "-disable-stderr-log"]
        if tls:
            cert, key = make_certificate(self.tmp)
            args += ["-ssl-cert", cert, "-ssl-key", key]
        args += list(extra)
        self.stderr = open(os.path.join(self.tmp, "stderr"), "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.stderr,
                                     stderr=self.stderr)
        self.started = time.monotonic()
        deadline = time.monotonic() + start_limit
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("service ended at start: %s" % self.proc.returncode)
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    break
            except OSError:
                time.sleep(0.05)
        else:
            self.kill()
            raise RuntimeError("service did not listen within %ss" % start_limit)
        self.ready_after = time.monotonic() - self.started

    @property
    def pid(self):
        return self.proc.pid

    def rss_kib(self):
        return proc_status(self.pid).get("VmRSS", 0)

    def hwm_kib(self):
        return proc_status(self.pid).get("VmHWM", 0)

    def fds(self):
        try:
            return len(os.listdir("/proc/%d/fd" % self.pid))
        except OSError:
            return -1

    def threads(self):
        return proc_status(self.pid).get("Threads", 0)

    def cpu_seconds(self):
        """User plus system CPU time the service has used so far."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def terminate(self, limit=30):
        """SIGTERM; (exit status or None, seconds until the end)."""
        t0 = time.monotonic()
        self.proc.send_signal(signal.SIGTERM)
        try:
            rc = self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            rc = None
        return rc, time.monotonic() - t0

    def stop(self, limit=30):
        """Whether it was still running, then SIGTERM: (alive, exit status or None, seconds)."""
        alive = self.proc.poll() is None
        rc, took = self.terminate(limit)
        return alive, rc, took

    # `with Service(...) as svc:` kills it on the way out, however the block ends.
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def log_lines(self):
        return read_log_lines(self.log_dir)


def proc_status(pid):
    out = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                k, _, v = line.partition(":")
                v = v.split()
                if v and v[0].isdigit():
                    out[k] = int(v[0])
    except OSError:
        pass
    return out


def read_log_lines(log_dir):
    """Every line of every *.log file, in name order: (parsed dicts, broken lines)."""
    good, bad = [], []
    for path in sorted(glob.glob(os.path.join(log_dir, "*.log"))):
        with open(path, "rb") as f:
            data = f.read()
        if not data:
            continue  # a file opened at a period turn, nothing in it yet
        for raw in data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n"):
            try:
                rec = json.loads(raw)
                if not (isinstance(rec, dict) and set(rec) == {"mid", "level", "ts", "msg"}):
                    raise ValueError
                good.append(rec)
            except ValueError:
                bad.append(raw[:200])
    return good, bad


def access_lines(lines, marker=None):
    """Lines that look like access lines ('ip METHOD uri status 0.001s ...')."""
    out = []
    for rec in lines:
        parts = rec["msg"].split(" ")
        if len(parts) >= 5 and parts[3].isdigit() and parts[4].endswith("s"):
            if marker is None or marker in rec["msg"]:
                out.append(rec)
    return out


# ---------------------------------------------------------------- documents

def load_texts(limit=None):
    """Real Russian texts (titles and bodies) of the shared topic data."""
    path = os.path.join(SHARED, "data", "topics", "rt-sections", "rt_sections.jsonl")
    texts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            d = json.loads(line)
            texts.append((d.get("title", ""), d.get("text", "") or d.get("summary", "")))
            if limit and len(texts) >= limit:
                break
    return texts


def make_documents(texts, count, seed=1, lo=1024, hi=50 * 1024):
    """Documents of lo..hi bytes joined from real texts; half of them HTML."""
    rnd = random.Random(seed)
    docs = []
    for i in range(count):
        want = int(lo * (hi / lo) ** rnd.random())  # sizes spread evenly on a log scale
        title, body = texts[rnd.randrange(len(texts))]
        parts, size = [], 0
        while size < want:
            t = texts[rnd.randrange(len(texts))][1]
            parts.append(t)
            size += len(t.encode())
        content = "\n\n".join(parts).encode()[:want].decode("utf-8", "ignore")
        html = i % 2 == 1
        if html:
            paras = content.split("\n")
            content = ("<html><head><title>%s</title><style>p{}</style></head><body>" % title +
                       "".join("<p class=\"t\">%s &laquo;&nbsp;</p>" % p for p in paras if p) +
                       "<script>var a = '<p>';</script></body></html>")
            title = "<b>%s</b>" % title
        docs.append({"title": title, "content": content, "isHTML": html,
                     "sourceURL": "https://example.org/%d" % i})
    return docs


# ---------------------------------------------------------------- client

class HttpError(Exception):
    pass


class Conn:
    """One kept-alive HTTP/1.1 connection (TLS when asked)."""

    def __init__(self, port, tls=False):
        self.port, self.tls = port, tls
        self.r = self.w = None

    async def open(self):
        ctx = None
        if self.tls:
            ctx = ssl.create_default_context()
            ctx.check_hostname = False
            ctx.verify_mode = ssl.CERT_NONE
        self.r, self.w = await asyncio.open_connection("127.0.0.1", self.port, ssl=ctx,
                                                       limit=1 << 26)

    async def request(self, method, target, body=b"", headers=()):
        """(status, headers dict, body); opens the connection when needed."""
        if self.w is None:
            await self.open()
        if isinstance(body, str):
            body = body.encode()
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: robust\r\n" % (method, target)
        for k, v in headers:
            head += "%s: %s\r\n" % (k, v)
        if body or method == "POST":
            head += "Content-Length: %d\r\n" % len(body)
        self.w.write(head.encode() + b"\r\n" + body)
        await self.w.drain()
        return await read_response(self.r, method)

    def close(self):
        if self.w is not None:
            self.w.close()
            self.w = self.r = None


async def read_response(r, method="GET"):
    head = await r.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1])
    hdrs = {}
    for line in lines[1:]:
        if ":" in line:
            k, _, v = line.partition(":")
            hdrs[k.strip().lower()] = v.strip()
    n = int(hdrs.get("content-length", "0"))
    body = await r.readexactly(n) if n and method != "HEAD" else b""
    if hdrs.get("connection", "").lower() == "close":
        hdrs["_closed"] = True
    return status, hdrs, body


def percentile(values, p):
    if not values:
        return float("nan")
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def loadavg():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


def json_body(doc, **extra):
    d = dict(doc)
    d.update(extra)
    return json.dumps(d, ensure_ascii=False).encode()
