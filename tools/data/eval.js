#!/usr/bin/env node
'use strict';
// Quality of the keyword schema on held-out news: runs the keyword search
// (lib/match.js, a model of the service's) with data/forms.gz and
// data/schema.gz over the 50 held-out RT articles (lib/heldout.js; the schema
// builder never counts them) and compares the result with our labels of that
// set (eval/labels.txt for the first set, eval/labels-fresh.txt for the fresh
// one, which was labelled before the schema's output on it was looked at):
//   - people, organisations, countries and places: document-level precision,
//     recall and F1 (micro-averaged over the articles: a name counts once per
//     article);
//   - keywords: the share of each article's top ten keywords that a reader
//     accepts (a keyword is accepted when it is one of the article's labelled
//     topic words or one of its labelled names; a one-word keyword also when
//     it shares a lemma with a one-word topic word: the labels write учения,
//     санкции, the schema's keyword is the lemma учение, санкция).
// Prints the figures and the most frequent mistakes of each kind.
// Usage: node eval.js [--set first|fresh] [--data DIR] [--shared DIR] [--top N] [--show]
const fs = require('fs');
const path = require('path');
const { readGz } = require('./lib/gz');
const { loadForms, loadSchema, analyse } = require('./lib/match');
const { heldOutUrls, rtArticles, SETS } = require('./lib/heldout');
const { fold } = require('./lib/util');

const a = { data: path.join(__dirname, '..', '..', 'data'), shared: path.join(__dirname, '..', '..', '..', 'shared', 'data'), top: 20, show: false, set: 'first' };
for (let i = 2; i < process.argv.length; i++) {
  const v = process.argv[i];
  if (v === '--data') a.data = process.argv[++i];
  else if (v === '--shared') a.shared = process.argv[++i];
  else if (v === '--top') a.top = Number(process.argv[++i]);
  else if (v === '--show') a.show = true;
  else if (v === '--set') a.set = process.argv[++i];
  else throw new Error(`unknown argument ${v}`);
}

const norm = (s) => fold(s.toLowerCase()).replace(/_/g, ' ').replace(/\s+/g, ' ').trim();
const KINDS = { лицо: 'people', орг: 'org', страна: 'countries', гео: 'geo' };

function readLabels(file) {
  const docs = new Map();
  let cur = null;
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const line = /^#(?!#)/.test(raw) ? '' : raw.trim();
    if (!line) continue;
    if (line.startsWith('## ')) {
      cur = { people: [], org: [], countries: [], geo: [], topic: [] };
      docs.set(line.slice(3).trim(), cur);
      continue;
    }
    const m = /^(лицо|орг|страна|гео|тема):(.*)$/.exec(line);
    if (!m || !cur) throw new Error(`${file}: bad line ${raw}`);
    const k = m[1] === 'тема' ? 'topic' : KINDS[m[1]];
    // An item may list alternatives "a/b": any of them counts.
    cur[k].push(...m[2].split(';').map(norm).filter(Boolean).map((x) => x.split('/').map(norm)));
  }
  return docs;
}

function main() {
  let arts;
  try { arts = rtArticles(a.shared); } catch (e) {
    if (e.code === 'ENOENT') { console.log('shared data absent: nothing to measure'); return; }
    throw e;
  }
  if (!SETS[a.set]) throw new Error(`unknown set ${a.set} (one of ${Object.keys(SETS).join(', ')})`);
  const held = heldOutUrls(arts, a.set);
  const labels = readLabels(path.join(__dirname, 'eval', SETS[a.set].labels));
  const forms = loadForms(readGz(path.join(a.data, 'forms.gz')));
  const schema = loadSchema(readGz(path.join(a.data, 'schema.gz')));
  const sum = {};
  const fp = {};
  const fn = {};
  for (const k of Object.values(KINDS)) { sum[k] = { tp: 0, p: 0, g: 0 }; fp[k] = new Map(); fn[k] = new Map(); }
  const kw = { ok: 0, all: 0, bad: new Map() };
  const inc = (m, k) => m.set(k, (m.get(k) || 0) + 1);
  let n = 0;
  for (const art of arts) {
    if (!held.has(art.url)) continue;
    const gold = labels.get(art.url);
    if (!gold) continue;
    n++;
    const r = analyse(fold(art.text.toLowerCase()), forms, schema);
    for (const k of Object.values(KINDS)) {
      const p = new Set(r[k].map(norm));
      const g = gold[k];
      sum[k].p += p.size;
      sum[k].g += g.length;
      const hit = new Set();
      for (const x of p) {
        const i = g.findIndex((alts, j) => !hit.has(j) && alts.includes(x));
        if (i >= 0) { hit.add(i); sum[k].tp++; } else inc(fp[k], x);
      }
      g.forEach((alts, j) => { if (!hit.has(j)) inc(fn[k], alts[0]); });
    }
    const accept = new Set([...gold.topic, ...gold.people, ...gold.org, ...gold.countries, ...gold.geo].flat());
    const lemmasOf = (w) => (w.includes(' ') ? [] : forms.get(w) || []);
    const acceptLemmas = new Set(gold.topic.flat().flatMap(lemmasOf));
    const top = r.tags.slice(0, 10);
    for (const t of top) {
      kw.all++;
      const x = norm(t);
      if (accept.has(x) || lemmasOf(x).some((l) => acceptLemmas.has(l))) kw.ok++; else inc(kw.bad, x);
    }
    if (a.show) console.log(`## ${art.url}\n${JSON.stringify({ ...r, tags: top })}`);
  }
  const fmt = (x) => x.toFixed(3);
  const rank = (m) => [...m].sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1)).slice(0, a.top)
    .map(([k, c]) => `${k} (${c})`).join('; ');
  console.log(`set ${a.set}: ${n} of ${held.size} held-out articles labelled`);
  for (const [label, k] of Object.entries(KINDS)) {
    const s = sum[k];
    const p = s.p ? s.tp / s.p : 0;
    const r = s.g ? s.tp / s.g : 0;
    const f = p + r ? (2 * p * r) / (p + r) : 0;
    console.log(`${k} (${label}): precision ${fmt(p)} recall ${fmt(r)} F1 ${fmt(f)} [found ${s.p}, labelled ${s.g}, right ${s.tp}]`);
    console.log(`  wrongly found: ${rank(fp[k])}`);
    console.log(`  missed: ${rank(fn[k])}`);
  }
  {
    const g = sum.geo;
    const c = sum.countries;
    const p = (g.tp + c.tp) / (g.p + c.p || 1);
    const r = (g.tp + c.tp) / (g.g + c.g || 1);
    console.log(`places and countries together: precision ${fmt(p)} recall ${fmt(r)} F1 ${fmt(p + r ? (2 * p * r) / (p + r) : 0)}`);
  }
  console.log(`keywords: ${fmt(kw.all ? kw.ok / kw.all : 0)} of the top ten accepted [${kw.ok} of ${kw.all}]`);
  console.log(`  not accepted: ${rank(kw.bad)}`);
}

main();
