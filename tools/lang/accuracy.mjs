// Measures language detection on the held-out and evaluation-only sentences
// written by extract.mjs, and on Russian news sentences from ../shared/data
// when it is there: the share of sentences (10 to 40 words) that the
// service's Detect labels correctly, per language and per source, beside the
// npm package franc limited to the same eleven languages, on the same
// sentences in the same run.
//
//   node tools/lang/accuracy.mjs [--tool build/tools/lang/lang_detect_tool]
//                                [--shared ../shared/data] [OUT]
//
// Prints a table; --errors N also prints up to N misdetected sentences per
// language. Exits 1 when some language is below its goal (GOAL) or below franc.
//
//   node tools/lang/accuracy.mjs --choose [...]
//
// chooses the neighbour evidence of lang/detect.cc (below that score a
// neighbour of Russian that wins is read as Russian) on a validation half of
// the sentences (by a hash of the sentence) and measures the other half with
// the value chosen: the value that leaves the largest margin over the goals,
// the worst language's margin first.

import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { franc } from 'franc';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const LANGS = ['ar', 'be', 'bg', 'de', 'el', 'en', 'es', 'fr', 'hy', 'it', 'ka', 'kk', 'mk', 'ru', 'sr', 'uk', 'zh'];
const ISO6393 = {
  ar: 'arb', be: 'bel', bg: 'bul', de: 'deu', el: 'ell', en: 'eng', es: 'spa', fr: 'fra',
  hy: 'hye', it: 'ita', ka: 'kat', kk: 'kaz', mk: 'mkd', ru: 'rus', sr: 'srp', uk: 'ukr', zh: 'cmn',
};
// The share of each language's sentences Detect must label correctly: 0.99,
// 0.97 for Russian's neighbours (the nearest of kin), 0.995 for Russian.
const GOAL = (lang) => (lang === 'ru' ? 0.995 : ['be', 'bg', 'kk', 'mk', 'sr', 'uk'].includes(lang) ? 0.97 : 0.99);
const FROM_ISO = Object.fromEntries(Object.entries(ISO6393).map(([k, v]) => [v, k]));

let tool = path.join(root, 'build/tools/lang/lang_detect_tool');
let out = path.join(root, 'out/lang');
let errors = 0;
let choose = false;
let shared = path.resolve(root, '../shared/data');
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--tool') tool = path.resolve(args[++i]);
  else if (args[i] === '--errors') errors = Number(args[++i]);
  else if (args[i] === '--shared') shared = path.resolve(args[++i]);
  else if (args[i] === '--choose') choose = true;
  else out = path.resolve(args[i]);
}

const rows = [];
for (const lang of LANGS) {
  const file = path.join(out, 'text', `${lang}.eval.tsv`);
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (!line) continue;
    const tab = line.indexOf('\t');
    rows.push({ lang, source: line.slice(0, tab), text: line.slice(tab + 1) });
  }
}

// Russian news, when ../shared/data is there: the article texts of three
// news corpora and the SIB-200 sentences, cut into sentences of 10 to 40
// words like the rest (Russian must not drift to its neighbours on news).
const topics = path.join(shared, 'topics');
const NEWS = [
  ['ria-news-topics/ria_news_topics.jsonl', 'ru news: ria'],
  ['rt-sections/rt_sections.jsonl', 'ru news: rt'],
  ['lenta-crime-taiga/lenta_crime_taiga.jsonl', 'ru news: lenta crime'],
  ['sib200-rus/sib200_rus.jsonl', 'ru news: sib-200'],
];
for (const [file, source] of NEWS) {
  const p = path.join(topics, file);
  if (!fs.existsSync(p)) continue;
  for (const line of fs.readFileSync(p, 'utf8').split('\n')) {
    if (!line) continue;
    const text = JSON.parse(line).text ?? '';
    for (const s of text.split(/(?<=[.!?])\s+/u)) {
      const t = s.replace(/\s+/gu, ' ').trim();
      const words = t.split(' ').filter((w) => /\p{L}/u.test(w)).length;
      if (words >= 10 && words <= 40) rows.push({ lang: 'ru', source, text: t });
    }
  }
}

// Russian headlines, when there: short texts, where a neighbour's few codes
// weigh most against Russian. Every title of three words or more.
const headlines = path.join(topics, 'lenta-headlines-2024/lenta.csv');
if (fs.existsSync(headlines)) {
  for (const line of fs.readFileSync(headlines, 'utf8').split('\n').slice(1)) {
    const m = line.match(/^[^,]*,[^,]*,(.*)$/u);
    if (!m) continue;
    let t = m[1];
    if (t.startsWith('"') && t.endsWith('"')) t = t.slice(1, -1).replaceAll('""', '"');
    t = t.replace(/\s+/gu, ' ').trim();
    if (t.split(' ').filter((w) => /\p{L}/u.test(w)).length >= 3) {
      rows.push({ lang: 'ru', source: 'ru news: lenta headlines', text: t });
    }
  }
}

const pct = (a, n) => (n ? ((100 * a) / n).toFixed(2) : '-').padStart(7);

if (choose) {
  process.exit(chooseNeighbourEvidence());
}

const input = rows.map((r) => r.text).join('\n') + '\n';
let t0 = process.hrtime.bigint();
const res = spawnSync(tool, [], { input, maxBuffer: 1 << 28 });
const detectSec = Number(process.hrtime.bigint() - t0) / 1e9;
if (res.status !== 0) {
  console.error(`${tool} failed: ${res.stderr}`);
  process.exit(2);
}
const ours = res.stdout.toString().split('\n');

const only = Object.values(ISO6393);
t0 = process.hrtime.bigint();
const theirs = rows.map((r) => FROM_ISO[franc(r.text, { only })] ?? 'und');
const francSec = Number(process.hrtime.bigint() - t0) / 1e9;

const stats = {};
const bump = (key, r, i) => {
  const s = (stats[key] ??= { n: 0, ours: 0, franc: 0 });
  s.n++;
  if (ours[i] === r.lang) s.ours++;
  if (theirs[i] === r.lang) s.franc++;
};
rows.forEach((r, i) => {
  bump(r.lang, r, i);
  bump(`${r.lang} ${r.source.replace(/:held-out$/, ' (held out)')}`, r, i);
});

console.log(`sentences: ${rows.length}, ${(Buffer.byteLength(input) / 1e6).toFixed(1)} MB`);
console.log('language / source                         sentences   Detect    franc');
let ok = true;
for (const lang of LANGS) {
  const s = stats[lang];
  console.log(`${lang.padEnd(42)}${String(s.n).padStart(9)}${pct(s.ours, s.n)}%${pct(s.franc, s.n)}%`);
  for (const key of Object.keys(stats).sort()) {
    if (key.startsWith(`${lang} `)) {
      const t = stats[key];
      console.log(`  ${key.slice(3).padEnd(40)}${String(t.n).padStart(9)}${pct(t.ours, t.n)}%${pct(t.franc, t.n)}%`);
    }
  }
  if (s.ours < s.n * GOAL(lang) || s.ours < s.franc) ok = false;
}
console.log(`time: Detect (tool process, incl. start-up) ${detectSec.toFixed(2)} s, franc ${francSec.toFixed(2)} s`);

if (errors > 0) {
  for (const lang of LANGS) {
    const bad = rows.map((r, i) => [r, ours[i]]).filter(([r, o]) => r.lang === lang && o !== lang).slice(0, errors);
    for (const [r, o] of bad) console.log(`${lang}->${o}\t${r.source}\t${r.text}`);
  }
}
process.exit(ok ? 0 : 1);

// The --choose mode (see the top of the file). Detect's ranking comes from
// the tool's --scores; a language chosen by its script is kept as it is.
function chooseNeighbourEvidence() {
  const NEIGHBOURS = ['be', 'bg', 'kk', 'mk', 'sr', 'uk'];
  // The letters that rule a neighbour out (lang/detect.cc restated): Russian
  // writes them and the neighbour never does.
  const UNWRITTEN = { be: /[ищъ]/iu, bg: /[ыэ]|ь(?!о)/iu, uk: /[ыэъ]/iu, mk: /[йщъьыэюя]/iu, sr: /[йщъьыэюя]/iu };
  const input = rows.map((r) => r.text).join('\n') + '\n';
  const res = spawnSync(tool, ['--scores'], { input, maxBuffer: 1 << 29 });
  if (res.status !== 0) {
    console.error(`${tool} failed: ${res.stderr}`);
    return 2;
  }
  const lines = res.stdout.toString().split('\n');
  const cases = rows.map((r, i) => {
    const [label, ranking = ''] = lines[i].split('\t');
    const top = ranking.split(' ')[0] ?? '';
    const colon = top.lastIndexOf(':');
    return {
      lang: r.lang,
      validation: createHash('sha1').update(r.text).digest()[0] % 2 === 0,
      label,
      top: top.slice(0, colon),
      score: Number(top.slice(colon + 1)),
      unwritten: UNWRITTEN[top.slice(0, colon)]?.test(r.text) ?? false,
    };
  });
  const labelWith = (c, evidence) => {
    if (c.label !== c.top && c.label !== 'ru') return c.label;  // by script
    if (NEIGHBOURS.includes(c.top) && (c.score < evidence || c.unwritten)) return 'ru';
    return c.top || c.label;
  };
  const accuracy = (validation, evidence) => {
    const per = {};
    for (const c of cases) {
      if (c.validation !== validation) continue;
      const s = (per[c.lang] ??= { n: 0, right: 0 });
      s.n++;
      if (labelWith(c, evidence) === c.lang) s.right++;
    }
    return per;
  };
  // The margins over the goals, worst first, for comparing two values.
  const margins = (per) => LANGS.map((l) => per[l].right / per[l].n - GOAL(l)).sort((a, b) => a - b);
  const worst = (per) => LANGS.map((l) => [per[l].right / per[l].n - GOAL(l), l]).sort((a, b) => a[0] - b[0])[0];
  const better = (a, b) => {
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] > b[i];
    return false;
  };
  let best = 0;
  let bestMargins = margins(accuracy(true, 0));
  console.log('evidence  the worst language and margins over the goals on the validation half');
  for (let evidence = 0; evidence <= 40; evidence++) {
    const m = margins(accuracy(true, evidence));
    if (evidence <= 16 || evidence % 8 === 0) {
      const [margin, lang] = worst(accuracy(true, evidence));
      console.log(`${String(evidence).padStart(8)}  ${lang} ${margin.toFixed(4)}, then ${m.slice(1, 3).map((x) => x.toFixed(4)).join(' ')}`);
    }
    if (better(m, bestMargins)) [best, bestMargins] = [evidence, m];
  }
  console.log(`chosen: ${best}`);
  const test = accuracy(false, best);
  let ok = true;
  console.log('language  sentences of the test half  Detect with the chosen value');
  for (const l of LANGS) {
    const s = test[l];
    console.log(`${l.padEnd(10)}${String(s.n).padStart(9)}${pct(s.right, s.n)}%`);
    if (s.right < s.n * GOAL(l)) ok = false;
  }
  return ok ? 0 : 1;
}
