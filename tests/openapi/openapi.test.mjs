// Starts the real service on a loopback port, sends it real requests and
// checks every answer (status, content type, CORS headers, body) against
// docs/openapi.yaml; also checks the document itself against the OpenAPI 3.1
// schema and its examples against their own schemas.
//   node openapi.test.mjs path/to/lexora
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import { Validator } from "@seriousme/openapi-schema-validator";
import Ajv2020 from "ajv/dist/2020.js";
import addFormats from "ajv-formats";
import YAML from "yaml";
import { startService } from "./service.mjs";

const binary = process.argv[2];
if (!binary) throw new Error("usage: node openapi.test.mjs path/to/lexora");
const docText = readFileSync(new URL("../../docs/openapi.yaml", import.meta.url), "utf8");
const doc = YAML.parse(docText);

// ---- the document as a schema registry -------------------------------------

const ROOT = "urn:lexora:openapi";
const ajv = new Ajv2020({ strict: false, allErrors: true });
addFormats(ajv);
ajv.addSchema({ $id: ROOT, components: { schemas: doc.components.schemas } });

// A schema from anywhere in the document, its local references pointed at
// the registered components.
function compile(schema) {
  const text = JSON.stringify(schema, (k, v) =>
    k === "$ref" && typeof v === "string" && v.startsWith("#/") ? ROOT + v : v);
  return ajv.compile(JSON.parse(text));
}

// Follows an OpenAPI reference ("#/components/...") inside the document.
function deref(node) {
  while (node && typeof node.$ref === "string") {
    node = node.$ref.slice(2).split("/").reduce(
      (n, part) => n?.[part.replace(/~1/g, "/").replace(/~0/g, "~")], doc);
    assert.ok(node, "dangling reference in the document");
  }
  return node;
}

function operation(path, method) {
  const item = deref(doc.paths[path]);
  assert.ok(item, `the document has no path ${path}`);
  const op = item[method];
  assert.ok(op, `the document has no ${method.toUpperCase()} ${path}`);
  return op;
}

function check(valid, value, what) {
  assert.ok(valid(value), `${what} does not match the document:\n` +
    `${JSON.stringify(valid.errors, null, 1)}\n${JSON.stringify(value).slice(0, 2000)}`);
}

// Objects keep the key order of their schema's properties, at every depth.
function checkKeyOrder(value, schema, where) {
  schema = deref(schema);
  if (Array.isArray(value)) {
    for (const v of value) checkKeyOrder(v, schema?.items, where + "[]");
  } else if (value && typeof value === "object" && schema?.properties) {
    const order = Object.keys(schema.properties), keys = Object.keys(value);
    assert.deepEqual(keys, order.filter((k) => keys.includes(k)), `keys of ${where} out of order`);
    for (const k of keys) checkKeyOrder(value[k], schema.properties[k], where + "." + k);
  }
}

// ---- a plain HTTP client ---------------------------------------------------

function send(port, { method, path, body, headers = {} }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path, agent: false,
      headers: body === undefined ? headers : { "Content-Type": "application/json", ...headers } },
    (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers,
        body: Buffer.concat(chunks).toString("utf8") }));
    });
    req.on("error", reject);
    req.setTimeout(60000, () => req.destroy(new Error(`${method} ${path}: no answer`)));
    req.end(body);
  });
}

// Declares a body of 40 MiB, sends none of it and reads the answer, which
// comes as soon as the header has been read.
function sendTooLarge(port) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, "127.0.0.1");
    let raw = "";
    sock.on("data", (b) => { raw += b; });
    sock.on("error", reject);
    sock.on("close", () => {
      const [head, ...rest] = raw.split("\r\n\r\n");
      const [statusLine, ...lines] = head.split("\r\n");
      const headers = {};
      for (const l of lines) {
        const i = l.indexOf(":");
        headers[l.slice(0, i).toLowerCase()] = l.slice(i + 1).trim();
      }
      let body = rest.join("\r\n\r\n");
      if (headers["transfer-encoding"] === "chunked") {
        body = body.replace(/^[0-9a-f]+\r\n/i, "").replace(/\r\n0\r\n\r\n$/, "");
      }
      resolve({ status: Number(statusLine.split(" ")[1]), headers, body });
    });
    sock.write("POST /lexora/api/v1/analyse HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
      "Content-Type: application/json\r\nContent-Length: 41943040\r\n\r\n");
    setTimeout(() => sock.destroy(), 30000).unref();
  });
}

// ---- the requests ------------------------------------------------------------

const example = (name) => deref({ $ref: `#/components/examples/${name}` }).value;
const NEWS = example("AnalysePlainRequest");
const HTML = example("AnalyseHtmlRequest");
const GIVEN_ID = "my-request-1";

// Each row: the request, the documented operation it is answered by, the
// status, the request id the answer must carry (else a fresh one), and extra
// checks of meaning that a schema cannot state.
const CASES = [
  { name: "analyse plain text", req: { method: "POST", path: "/lexora/api/v1/analyse", body: JSON.stringify(NEWS) },
    doc: ["/lexora/api/v1/analyse", "post"], status: 200,
    then: (b) => {
      assert.equal(b.data.language, "ru");
      assert.ok(b.data.tokens > 20);
      assert.ok(b.data.people.length + b.data.brand.length + b.data.countries.length + b.data.geo.length > 0,
        "a news text names somebody or something");
    } },
  { name: "analyse HTML", req: { method: "POST", path: "/lexora/api/v1/analyse", body: JSON.stringify(HTML) },
    doc: ["/lexora/api/v1/analyse", "post"], status: 200, id: HTML.requestId,
    then: (b) => assert.ok(b.data.keywords.every((k) => !/[<>]|^(p|div|title)$/.test(k)), "no markup in keywords") },
  { name: "analyse echoes a given request id",
    req: { method: "POST", path: "/lexora/api/v1/analyse/", body: JSON.stringify({ requestId: GIVEN_ID, content: "Привет" }) },
    doc: ["/lexora/api/v1/analyse", "post"], status: 200, id: GIVEN_ID },
  { name: "analyse of an empty document (body null)", req: { method: "POST", path: "/lexora/api/v1/analyse", body: "null" },
    doc: ["/lexora/api/v1/analyse", "post"], status: 200,
    then: (b) => { assert.equal(b.data.language, "??"); assert.deepEqual(b.data.people, []); } },
  { name: "analyse of a Ukrainian text: the language, not the Russian analysis",
    req: { method: "POST", path: "/lexora/api/v1/analyse", body: JSON.stringify({
      title: "Президент України зустрівся з прем'єр-міністром Польщі",
      content: "Сторони обговорили співпрацю між Києвом і Варшавою та підтримку українських біженців у Польщі." }) },
    doc: ["/lexora/api/v1/analyse", "post"], status: 200,
    then: (b) => {
      assert.equal(b.data.language, "uk");
      assert.ok(b.data.tokens > 10);
      assert.deepEqual([b.data.categories, b.data.people, b.data.brand, b.data.countries, b.data.geo],
        [[], [], [], [], []]);
      assert.ok(b.data.keywords === null || b.data.keywords.length === 0);
      assert.equal(b.data.sign, 0);
      assert.equal(b.data.slang, false);
    } },
  { name: "analyse of malformed JSON", req: { method: "POST", path: "/lexora/api/v1/analyse", body: '{"requestId":"x","content":' },
    doc: ["/lexora/api/v1/analyse", "post"], status: 400, then: (b) => assert.notEqual(b.requestId, "x") },
  { name: "analyse with a number for the title", req: { method: "POST", path: "/lexora/api/v1/analyse", body: '{"title":1}' },
    doc: ["/lexora/api/v1/analyse", "post"], status: 400 },
  { name: "analyse reads a lone surrogate escape and skips an unknown key's number out of range",
    req: { method: "POST", path: "/lexora/api/v1/analyse",
      body: String.raw`{"x":1e999999,"title":"Москва \ud83d","content":"\udc00 Москва"}` },
    doc: ["/lexora/api/v1/analyse", "post"], status: 200,
    then: (b) => assert.ok(b.data.geo.some((p) => p.name === "москва"), JSON.stringify(b.data.geo)) },
  { name: "analyse with a number out of range for the title",
    req: { method: "POST", path: "/lexora/api/v1/analyse", body: '{"title":1e999999}' },
    doc: ["/lexora/api/v1/analyse", "post"], status: 400 },
  { name: "analyse of a body over the size limit", raw: sendTooLarge,
    doc: ["/lexora/api/v1/analyse", "post"], status: 413 },
  { name: "compare", req: { method: "POST", path: "/lexora/api/v1/compare", body: JSON.stringify(example("CompareRequest")) },
    doc: ["/lexora/api/v1/compare", "post"], status: 200, then: (b) => assert.ok(b.data.similarity > 0 && b.data.similarity < 1) },
  { name: "compare HTML", req: { method: "POST", path: "/lexora/api/v1/compare",
      body: JSON.stringify({ requestId: GIVEN_ID, isHTML: true, text1: "<p>Кошка <b>сидит</b></p>", text2: "Кошка сидит" }) },
    doc: ["/lexora/api/v1/compare", "post"], status: 200, id: GIVEN_ID,
    then: (b) => assert.equal(b.data.similarity, 1) },
  { name: "compare reads lone surrogate escapes as U+FFFD",
    req: { method: "POST", path: "/lexora/api/v1/compare",
      body: String.raw`{"text1":"кошка \ud800","text2":"кошка \ufffd","n":-1e400}` },
    doc: ["/lexora/api/v1/compare", "post"], status: 200, then: (b) => assert.equal(b.data.similarity, 1) },
  { name: "compare of an array body", req: { method: "POST", path: "/lexora/api/v1/compare", body: "[]" },
    doc: ["/lexora/api/v1/compare", "post"], status: 400 },
  { name: "version", req: { method: "GET", path: "/lexora/api/v1/version" },
    doc: ["/lexora/api/v1/version", "get"], status: 200 },
  { name: "GET /ping", req: { method: "GET", path: "/ping?x=1" }, doc: ["/ping", "get"], status: 200 },
  { name: "POST /healthz/", req: { method: "POST", path: "/healthz/", body: "{}" }, doc: ["/healthz", "post"], status: 200 },
  { name: "OPTIONS on a routed path", req: { method: "OPTIONS", path: "/lexora/api/v1/analyse" },
    doc: ["/lexora/api/v1/analyse", "options"], status: 200 },
  { name: "OPTIONS on any path", req: { method: "OPTIONS", path: "/no/such/path" },
    doc: ["/{path}", "options"], status: 200 },
  { name: "GET /", req: { method: "GET", path: "/" }, doc: ["/", "get"], status: 200 },
  { name: "GET /openapi.yaml", req: { method: "GET", path: "/openapi.yaml" }, doc: ["/openapi.yaml", "get"], status: 200,
    then: (b) => assert.equal(b, docText) },
  { name: "GET /world.svg", req: { method: "GET", path: "/world.svg" }, doc: ["/world.svg", "get"], status: 200 },
  { name: "GET /metrics", req: { method: "GET", path: "/metrics" }, doc: ["/metrics", "get"], status: 200 },
  { name: "PUT /ping", req: { method: "PUT", path: "/ping", body: "{}" }, doc: ["/{path}", "get"], status: 404 },
  { name: "GET of the analyse route", req: { method: "GET", path: "/lexora/api/v1/analyse" },
    doc: ["/{path}", "get"], status: 404 },
];

// ---- the checks --------------------------------------------------------------

describe("the document", () => {
  test("is a valid OpenAPI 3.1 description", async () => {
    const result = await new Validator().validate(YAML.parse(docText));
    assert.ok(result.valid, JSON.stringify(result.errors, null, 1));
  });

  test("every example matches its schema", () => {
    let seen = 0;
    for (const [path, rawItem] of Object.entries(doc.paths)) {
      const item = deref(rawItem);
      for (const method of ["get", "post", "options"]) {
        const op = item[method];
        if (!op) continue;
        const bodies = [["request", deref(op.requestBody)]];
        for (const [status, r] of Object.entries(op.responses)) bodies.push([status, deref(r)]);
        for (const [what, body] of bodies) {
          for (const [type, media] of Object.entries(body?.content ?? {})) {
            const valid = compile(media.schema);
            for (const [name, ex] of Object.entries(media.examples ?? {})) {
              check(valid, deref(ex).value, `example ${name} of ${method.toUpperCase()} ${path} ${what} ${type}`);
              seen++;
            }
          }
        }
      }
    }
    assert.ok(seen >= 10, `only ${seen} examples found`);
  });

  test("every route of the service is described", () => {
    for (const [path, method] of [["/lexora/api/v1/analyse", "post"], ["/lexora/api/v1/compare", "post"],
      ["/lexora/api/v1/version", "get"], ["/ping", "get"], ["/ping", "post"], ["/healthz", "get"],
      ["/healthz", "post"], ["/", "get"], ["/world.svg", "get"], ["/openapi.yaml", "get"], ["/metrics", "get"],
      ["/{path}", "options"]]) operation(path, method);
  });
});

describe("real answers", () => {
  let service;
  before(async () => { service = await startService(binary); });
  after(async () => { await service?.stop(); });

  for (const c of CASES) {
    test(c.name, async () => {
      const res = c.raw ? await c.raw(service.port) : await send(service.port, c.req);
      assert.equal(res.status, c.status, `status ${res.status}, body ${res.body.slice(0, 300)}`);
      const answer = deref(operation(...c.doc).responses[String(c.status)]);
      assert.ok(answer, `status ${c.status} is not documented for ${c.doc.join(" ")}`);

      // The content type is one of the documented media types; "*/*" is the
      // preflight, which has none.
      const types = Object.keys(answer.content ?? {});
      const type = res.headers["content-type"];
      let media;
      if (types.includes("*/*")) {
        assert.equal(type, undefined, "the preflight answer has no content type");
        media = answer.content["*/*"];
      } else {
        assert.ok(types.includes(type), `content type ${type} is not one of ${types}`);
        media = answer.content[type];
      }

      // Documented headers are present with their documented values; an
      // answer without documented headers has no CORS headers at all.
      const headers = Object.entries(answer.headers ?? {});
      for (const [name, h] of headers) {
        const header = deref(h);
        const value = res.headers[name.toLowerCase()];
        assert.notEqual(value, undefined, `header ${name} is missing`);
        check(compile(header.schema), value, `header ${name}`);
      }
      if (!headers.length) assert.equal(res.headers["access-control-allow-origin"], undefined);

      let body = res.body;
      if (type?.startsWith("application/json")) {
        // Envelopes end in one newline; the liveness answer is the bare object.
        if (c.doc[0] !== "/ping" && c.doc[0] !== "/healthz") {
          assert.ok(body.endsWith("}\n") && !body.endsWith("\n\n"), "an envelope ends in one newline");
        }
        body = JSON.parse(body);
        checkKeyOrder(body, media.schema, "answer");
      }
      check(compile(media.schema), body, `${c.req?.method ?? "POST"} ${c.req?.path ?? c.doc[0]} ${c.status}`);
      if (typeof body === "object" && "version" in body) {
        if (c.id) assert.equal(body.requestId, c.id);
        else assert.match(body.requestId, new RegExp(doc.components.schemas.FreshRequestId.pattern));
      }
      c.then?.(body);
    });
  }
});
