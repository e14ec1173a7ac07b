// Posts every line of a JSON lines corpus to a running service's analyse
// route over kept-alive connections, a fixed number of requests in flight,
// and writes the answers in input order (one per line), like lexora-batch.
// Prints the documents per second of the whole run on standard error.
//
//   node bench/batch/post-corpus.mjs http://127.0.0.1:8000 corpus.jsonl 4 > answers.jsonl
import fs from 'node:fs';
import http from 'node:http';

const [base, file, inflightArg] = process.argv.slice(2);
const inflight = Number(inflightArg ?? 4);
const lines = fs.readFileSync(file, 'utf8').split('\n');
if (lines.at(-1) === '') lines.pop();
const url = new URL('/lexora/api/v1/analyse', base);
const agent = new http.Agent({ keepAlive: true, maxSockets: inflight });

function post(body) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, {
      method: 'POST', agent,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

const answers = new Array(lines.length);
let next = 0;
const start = process.hrtime.bigint();
async function worker() {
  while (next < lines.length) {
    const i = next++;
    answers[i] = await post(lines[i]);
  }
}
await Promise.all(Array.from({ length: inflight }, worker));
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
agent.destroy();
process.stdout.write(answers.map((a) => (a.endsWith('\n') ? a : a + '\n')).join(''));
process.stderr.write(`${lines.length} docs in ${seconds.toFixed(1)} s: ${(lines.length / seconds).toFixed(0)} docs/s\n`);
