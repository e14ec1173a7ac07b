// The example answers of README.md and docs/openapi.yaml, taken from the real
// service: it is started on a loopback port and sent each example request.
//   node examples.mjs path/to/lexora          rewrites the answers in place
//   node examples.mjs --check path/to/lexora  exits 1 when a written answer is
//                                             not what the service answers
// (fresh request ids and the build stamp aside).
//
// README.md: every "$ curl" line of an indented code block whose command is
// curl with -s, -X/-XMETHOD, -d and -H and a localhost URL, and whose answer
// (the lines below it) is JSON. Lines of a long command or answer are
// wrapped: a command continues after a "\" or inside quotes, an answer on
// lines indented one space more, broken after a comma.
// docs/openapi.yaml: every example of components/examples named <X>Answer,
// whose request is the example <X>Request (sent to the operation that
// lists it), or its own `x-request` ({method, path, body} or
// {method, path, declaredLength}), or else a GET of the operation that
// lists the answer. Its `value:` stays one line of JSON.
import { readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import YAML from "yaml";
import { startService } from "./service.mjs";

const args = process.argv.slice(2);
const check = args[0] === "--check";
const binary = check ? args[1] : args[0];
if (!binary) throw new Error("usage: node examples.mjs [--check] path/to/lexora");
const readmeUrl = new URL("../../README.md", import.meta.url);
const docUrl = new URL("../../docs/openapi.yaml", import.meta.url);
const WIDTH = 100;

// ---- talking to the service ----------------------------------------------

function send(port, { method, path, body, headers = {}, declaredLength }) {
  if (declaredLength !== undefined) return sendDeclared(port, { method, path, declaredLength });
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path, agent: false, headers },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
      });
    req.on("error", reject);
    req.setTimeout(60000, () => req.destroy(new Error(`${method} ${path}: no answer`)));
    req.end(body);
  });
}

// Declares a body it never sends; the service answers after the header.
function sendDeclared(port, { method, path, declaredLength }) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, "127.0.0.1");
    let raw = "";
    sock.setEncoding("utf8");
    sock.on("data", (b) => { raw += b; });
    sock.on("error", reject);
    sock.on("close", () => {
      const i = raw.indexOf("\r\n\r\n");
      let body = i < 0 ? "" : raw.slice(i + 4);
      if (/\r\ntransfer-encoding: *chunked/i.test(raw.slice(0, i))) {
        body = body.replace(/^[0-9a-f]+\r\n/i, "").replace(/\r\n0\r\n\r\n$/, "");
      }
      resolve(body);
    });
    sock.write(`${method} ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${declaredLength}\r\n\r\n`);
    setTimeout(() => sock.destroy(), 30000).unref();
  });
}

// ---- comparing -------------------------------------------------------------

const FRESH_ID = /"requestId":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"/g;
const STAMP = /("version":"[^"/]*)\/[0-9]{12}"/g;
const normal = (json) => json.replace(FRESH_ID, '"requestId":"(fresh)"').replace(STAMP, '$1/(stamp)"');

// ---- README.md -------------------------------------------------------------

// Shell words of a command line: single and double quotes, backslashes.
function shellWords(line) {
  const words = [];
  let word = null, i = 0;
  const push = (s) => { word = (word ?? "") + s; };
  while (i < line.length) {
    const c = line[i];
    if (c === "'") {
      const end = line.indexOf("'", i + 1);
      if (end < 0) return null;
      push(line.slice(i + 1, end));
      i = end + 1;
    } else if (c === '"') {
      let s = "";
      for (i++; i < line.length && line[i] !== '"'; i++) {
        if (line[i] === "\\" && i + 1 < line.length) i++;
        s += line[i];
      }
      if (i >= line.length) return null;
      push(s);
      i++;
    } else if (c === "\\" && i + 1 < line.length) {
      push(line[i + 1]);
      i += 2;
    } else if (c === " " || c === "\t") {
      if (word !== null) words.push(word);
      word = null;
      i++;
    } else if (c === "#" && word === null) {
      break;  // a comment
    } else if ("|;&<>`$(".includes(c)) {
      return null;  // more than one plain curl
    } else {
      push(c);
      i++;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

// The request of a curl command, or null when the command is not a plain one.
function curlRequest(command) {
  const words = shellWords(command);
  if (!words || words[0] !== "curl") return null;
  const req = { method: "GET", headers: {} };
  let method = null;
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (w === "-s") continue;
    if (w === "-X" || w === "-d" || w === "-H") {
      if (++i >= words.length) return null;
      if (w === "-X") method = words[i];
      else if (w === "-d") req.body = words[i];
      else {
        const [name, ...rest] = words[i].split(":");
        req.headers[name.trim()] = rest.join(":").trim();
      }
    } else if (w.startsWith("-X")) {
      method = w.slice(2);
    } else if (!w.startsWith("-") && req.path === undefined) {
      const m = /^(?:http:\/\/)?localhost:8000(\/[^ ]*)?$/.exec(w);
      if (!m) return null;
      req.path = m[1] ?? "/";
    } else {
      return null;
    }
  }
  if (req.path === undefined) return null;
  req.method = method ?? (req.body !== undefined ? "POST" : "GET");
  if (req.body !== undefined && !req.headers["Content-Type"]) {
    req.headers["Content-Type"] = "application/x-www-form-urlencoded";  // what curl -d sends
  }
  return req;
}

const quotesOpen = (text) => (text.match(/'/g) ?? []).length % 2 === 1;

// The examples of README.md: where each answer stands and its request.
function readmeExamples(lines) {
  const found = [];
  for (let i = 0; i < lines.length; i++) {
    if (!/^ {4}\$ curl /.test(lines[i])) continue;
    let command = lines[i].slice(6);
    let j = i + 1;
    while (j < lines.length && (quotesOpen(command) || /\\$/.test(command))) {
      command = command.replace(/\\$/, "").trimEnd() + " " + lines[j].trim();
      j++;
    }
    if (j >= lines.length || !/^ {4}\{/.test(lines[j])) continue;
    let end = j + 1;
    while (end < lines.length && /^ {5}\S/.test(lines[end])) end++;
    const req = curlRequest(command);
    if (!req) {
      console.error(`README.md:${i + 1}: not a plain curl request, left alone`);
      continue;
    }
    found.push({ line: j, end, req, text: lines.slice(j, end).map((l) => l.trim()).join("") });
    i = end - 1;
  }
  return found;
}

// Breaks compact JSON after commas outside strings, lines of at most WIDTH
// characters where the pieces allow; the first line indented four spaces,
// the others five. A break falls between the items of a list or the keys of
// the two outer objects, never inside a small object further in.
function wrap(json) {
  const pieces = [];
  const open = [];
  let from = 0, inString = false;
  for (let i = 0; i < json.length; i++) {
    const c = json[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === "{" || c === "[") {
      open.push(c);
    } else if (c === "}" || c === "]") {
      open.pop();
    } else if (c === "," && (open.length <= 2 || open.at(-1) === "[")) {
      pieces.push(json.slice(from, i + 1));
      from = i + 1;
    }
  }
  pieces.push(json.slice(from));
  const out = [];
  let line = "    ";
  for (const p of pieces) {
    if (line.trim() !== "" && line.length + p.length > WIDTH) {
      out.push(line);
      line = "     ";
    }
    line += p;
  }
  out.push(line);
  return out;
}

// ---- docs/openapi.yaml -----------------------------------------------------

function* operations(doc) {
  for (const [path, raw] of Object.entries(doc.paths)) {
    let item = raw;
    if (item.$ref) item = item.$ref.slice(2).split("/").reduce((n, k) => n[k], doc);
    for (const method of ["get", "post", "put", "delete", "patch", "head"]) {
      if (item[method]) yield { path, method, op: item[method] };
    }
  }
}

const refersTo = (node, name) => node?.$ref === `#/components/examples/${name}`;

function docRequest(doc, name) {
  const examples = doc.components.examples;
  const own = examples[name]["x-request"];
  if (own) return { headers: { "Content-Type": "application/json" }, ...own };
  const requestName = name.replace(/Answer$/, "Request");
  for (const { path, method, op } of operations(doc)) {
    const media = Object.values(op.requestBody?.content ?? {});
    if (examples[requestName] &&
        media.some((m) => Object.values(m.examples ?? {}).some((e) => refersTo(e, requestName)))) {
      return { method: method.toUpperCase(), path, headers: { "Content-Type": "application/json" },
               body: JSON.stringify(examples[requestName].value) };
    }
  }
  for (const { path, method, op } of operations(doc)) {
    const answers = Object.values(op.responses ?? {}).flatMap((r) => Object.values(r.content ?? {}));
    if (method === "get" && answers.some((m) => Object.values(m.examples ?? {}).some((e) => refersTo(e, name)))) {
      return { method: "GET", path };
    }
  }
  return null;
}

// The line index of the one-line `value:` of each answer example.
function docExamples(lines, doc) {
  const found = [];
  let section = false;
  for (let i = 0; i < lines.length; i++) {
    if (/^ {2}\S/.test(lines[i])) section = lines[i] === "  examples:";
    const m = section && /^ {4}(\w+Answer):\s*$/.exec(lines[i]);
    if (!m) continue;
    const name = m[1];
    let j = i + 1;
    while (j < lines.length && /^ {6}/.test(lines[j]) && !/^ {6}value: /.test(lines[j])) j++;
    if (j >= lines.length || !/^ {6}value: \{/.test(lines[j])) {
      console.error(`docs/openapi.yaml:${i + 1}: ${name} has no one-line JSON value, left alone`);
      continue;
    }
    const req = docRequest(doc, name);
    if (!req) {
      console.error(`docs/openapi.yaml:${i + 1}: no request found for ${name}, left alone`);
      continue;
    }
    found.push({ name, line: j, req, text: lines[j].slice("      value: ".length) });
  }
  return found;
}

// ---- the run -----------------------------------------------------------------

const readme = readFileSync(readmeUrl, "utf8").split("\n");
const docText = readFileSync(docUrl, "utf8");
const docLines = docText.split("\n");
const fromReadme = readmeExamples(readme);
const fromDoc = docExamples(docLines, YAML.parse(docText));

const service = await startService(binary);
const differ = [];
try {
  // Bottom up, so that a rewrite keeps the line numbers of those above it.
  for (const ex of fromReadme.reverse()) {
    const got = (await send(service.port, ex.req)).trimEnd();
    if (!got.startsWith("{")) {
      console.error(`README.md:${ex.line + 1}: the answer is not JSON, left alone`);
      continue;
    }
    if (normal(got) === normal(ex.text)) continue;
    differ.push(`README.md:${ex.line + 1} (${ex.req.method} ${ex.req.path})\n  written: ${ex.text}\n  service: ${got}`);
    readme.splice(ex.line, ex.end - ex.line, ...wrap(got));
  }
  for (const ex of fromDoc) {
    const got = (await send(service.port, ex.req)).trimEnd();
    if (normal(got) === normal(ex.text)) continue;
    differ.push(`docs/openapi.yaml:${ex.line + 1} (${ex.name})\n  written: ${ex.text}\n  service: ${got}`);
    docLines[ex.line] = "      value: " + got;
  }
} finally {
  await service.stop();
}

console.log(`${fromReadme.length} README.md examples, ${fromDoc.length} docs/openapi.yaml examples, ` +
            `${differ.length} differ from the service`);
if (check) {
  if (differ.length) {
    console.error(differ.join("\n") + "\nrun: bash scripts/examples.sh");
    process.exit(1);
  }
} else if (differ.length) {
  writeFileSync(readmeUrl, readme.join("\n"));
  writeFileSync(docUrl, docLines.join("\n"));
  console.log(differ.map((d) => d.split("\n")[0]).join("\n") + "\nrewritten");
}
