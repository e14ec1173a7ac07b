#!/usr/bin/env node
'use strict';
// Measures how often the service's stemming rule over the stem tables agrees
// with the Snowball Russian stemmer (stemwords -l russian, ё folded):
//   - on snowball-data's Russian word list (voc.txt / output.txt);
//   - on a fixed sample of 100,000 distinct dictionary forms;
//   - on the distinct words of the shared corpora, when present.
// Usage: node check-stem.js [--data DIR] [--shared DIR] [--holdout] [--dump DIR]
//   --holdout  also learn tables without the sample and the word list and
//              measure those on them (how the rule does on unseen words)
//   --dump DIR write, for each set, <set>.words (one word a line) and
//              <set>.expected (the reference stem a line), so another
//              implementation of the rule can be checked against the same
//              words: run it over <set>.words and compare line by line.
const fs = require('fs');
const path = require('path');
const { Processor } = require('./lib/stemrule');
const { snowballStems, snowballVocabulary } = require('./lib/snowball');
const { distinctForms, sampleOf } = require('./lib/sample');
const { readCorpora, tokenize } = require('./lib/corpus');
const { buildTables } = require('./lib/stemtrain');
const { fold, byCodeUnits } = require('./lib/util');

const a = { data: path.join(__dirname, '..', '..', 'data'), shared: path.join(__dirname, '..', '..', '..', 'shared', 'data'), holdout: false, dump: null };
for (let i = 2; i < process.argv.length; i++) {
  const v = process.argv[i];
  if (v === '--data') a.data = process.argv[++i];
  else if (v === '--shared') a.shared = process.argv[++i];
  else if (v === '--holdout') a.holdout = true;
  else if (v === '--dump') a.dump = process.argv[++i];
  else throw new Error(`unknown argument ${v}`);
}

function measure(proc, words, expected) {
  let ok = 0;
  const bad = [];
  words.forEach((w, i) => {
    const got = proc.processToString(w);
    if (got === expected[i]) ok++;
    else if (bad.length < 10) bad.push(`${w}: ${got} (reference ${expected[i]})`);
  });
  return { n: words.length, agree: ok, rate: ok / words.length, examples: bad };
}

const report = (name, r) => {
  console.log(`${name}: ${r.agree}/${r.n} = ${(100 * r.rate).toFixed(3)}%`);
  for (const e of r.examples.slice(0, 5)) console.log(`    ${e}`);
};

const proc = Processor.fromFiles(path.join(a.data, 'stem-fixed.gz'), path.join(a.data, 'stem-suffix.gz'));
const voc = snowballVocabulary();
const sets = { voc: [voc.map((p) => p[0]), voc.map((p) => p[1])] };
const all = distinctForms();
const sample = sampleOf(all);
sets.sample = [sample, snowballStems(sample).map(fold)];
const corpora = readCorpora(a.shared);
const corpusWords = new Set();
for (const t of Object.values(corpora).flat()) for (const w of tokenize(t)) if (/^[а-я-]+$/.test(w) && /[а-я]/.test(w)) corpusWords.add(w);
if (corpusWords.size) {
  const cw = [...corpusWords].sort(byCodeUnits);
  sets.corpus = [cw, snowballStems(cw).map(fold)];
}

for (const [name, [words, expected]] of Object.entries(sets)) {
  report(`${name} (shipped tables)`, measure(proc, words, expected));
  if (a.dump) {
    fs.mkdirSync(a.dump, { recursive: true });
    fs.writeFileSync(path.join(a.dump, `${name}.words`), words.join('\n') + '\n');
    fs.writeFileSync(path.join(a.dump, `${name}.expected`), expected.join('\n') + '\n');
  }
}

if (a.holdout) {
  const held = new Set([...sample, ...sets.voc[0]]);
  const train = all.filter((w) => !held.has(w));
  const stems = snowballStems(train).map(fold);
  const { suffix, fixed } = buildTables(train.map((w, i) => [w, stems[i]]));
  const toStore = (m) => new Map([...m].map(([k, v]) => [k, [v]]));
  const hp = new Processor(toStore(fixed), toStore(suffix));
  console.log(`held-out tables: ${suffix.size} suffixes, ${fixed.size} fixed words`);
  for (const [name, [words, expected]] of Object.entries(sets)) {
    report(`${name} (held out)`, measure(hp, words, expected));
    const plain = [];
    const plainExp = [];
    words.forEach((w, i) => { if (!w.includes('-')) { plain.push(w); plainExp.push(expected[i]); } });
    report(`${name} (held out, words without hyphen)`, measure(hp, plain, plainExp));
  }
}
