// Times franc (limited to the seventeen languages) on the benchmark inputs and
// prints a table beside the C++ benchmark's results (Google Benchmark JSON).
//   node bench/lang/franc_bench.mjs DIR BENCH_JSON
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'tools/lang/package.json'));
const { franc } = await import(require.resolve('franc'));

const [dir, json] = process.argv.slice(2);
const only = ['arb', 'bel', 'bul', 'deu', 'ell', 'eng', 'spa', 'fra', 'hye', 'ita', 'kat', 'kaz', 'mkd', 'rus', 'srp', 'ukr', 'cmn'];
const sets = [
  ['sentences', fs.readFileSync(path.join(dir, 'sentences.txt'), 'utf8').split('\n').filter(Boolean)],
  ['5 KB documents', fs.readdirSync(path.join(dir, 'doc5k')).sort().map((f) => fs.readFileSync(path.join(dir, 'doc5k', f), 'utf8'))],
  ['100 KB documents', fs.readdirSync(path.join(dir, 'doc100k')).sort().map((f) => fs.readFileSync(path.join(dir, 'doc100k', f), 'utf8'))],
];

// Runs over the set repeatedly for at least a second; CPU time of this process.
function time(docs, options) {
  let n = 0;
  let bytes = 0;
  const t0 = process.cpuUsage();
  let us = 0;
  while (us < 1e6) {
    for (const d of docs) {
      franc(d, options);
      n++;
      bytes += Buffer.byteLength(d);
    }
    const u = process.cpuUsage(t0);
    us = u.user + u.system;
  }
  return { mbs: bytes / us, docs: (n * 1e6) / us };
}

const results = JSON.parse(fs.readFileSync(json, 'utf8')).benchmarks;
const cpp = (name) => {
  const r = results.find((b) => b.name === name);
  return r ? { mbs: r.bytes_per_second / 1e6, docs: r.items_per_second } : null;
};
const fmt = (r) => (r ? `${r.mbs.toFixed(1).padStart(8)} MB/s ${r.docs.toFixed(0).padStart(9)} docs/s` : '       (not built)            ');
// franc 6.2.0 reads only the first 2048 characters of a text (it has no
// option to read more); its MB/s count the whole input all the same.
for (const [title, options] of [['franc (reads the first 2048 characters)', { only }]]) {
console.log(`\n${title}`);
console.log('input              Detect                          CLD2                            franc                           Detect/franc Detect/CLD2');
sets.forEach(([label, docs], i) => {
  const f = time(docs, options);
  const d = cpp(`BM_Detect/set:${i}`);
  const c = cpp(`BM_Cld2/set:${i}`);
  console.log(`${label.padEnd(18)} ${fmt(d)}  ${fmt(c)}  ${fmt(f)}  ${(d.mbs / f.mbs).toFixed(1).padStart(10)}x ${c ? (d.mbs / c.mbs).toFixed(2).padStart(10) + 'x' : ''}`);
});
}
for (const b of results.filter((r) => r.name.startsWith('BM_Compare'))) {
  console.log(`${b.name}: ${(b.cpu_time / 1000).toFixed(2)} ms CPU (${(b.real_time / 1000).toFixed(2)} ms wall), ` +
    `texts ${b.text_KiB.toFixed(0)} KiB, distinct codes ${b.codes}, code maps ${b.map_KiB} KiB`);
}
