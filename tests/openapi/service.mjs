// Starts the service binary on a free loopback port with its log in a
// temporary directory, and stops it again. Shared by the API description test
// and the page test.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Resolves once a TCP connection to the port succeeds; the service opens its
// listener only after every resource has loaded.
function waitForPort(port, child, deadline) {
  return new Promise((resolve, reject) => {
    const attempt = () => {
      if (child.exitCode !== null) return reject(new Error(`service ended with status ${child.exitCode}`));
      if (Date.now() > deadline) return reject(new Error(`service did not listen on ${port} in time`));
      const sock = net.connect(port, "127.0.0.1");
      sock.once("connect", () => { sock.destroy(); resolve(); });
      sock.once("error", () => { sock.destroy(); setTimeout(attempt, 100); });
    };
    attempt();
  });
}

export async function startService(binary, { timeoutMs = 240000 } = {}) {
  const port = await freePort();
  const logDir = mkdtempSync(path.join(os.tmpdir(), "lexora-node-"));
  const child = spawn(binary, ["-host", "127.0.0.1", "-port", String(port), "-log-dir", logDir,
                               "-disable-stderr-log"], { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (b) => { stderr += b; });
  try {
    await waitForPort(port, child, Date.now() + timeoutMs);
  } catch (e) {
    child.kill("SIGKILL");
    rmSync(logDir, { recursive: true, force: true });
    throw new Error(`${e.message}\n${stderr}`);
  }
  const stop = async () => {
    if (child.exitCode === null) {
      const ended = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await ended;
    }
    rmSync(logDir, { recursive: true, force: true });
  };
  return { port, base: `http://127.0.0.1:${port}`, stop };
}
