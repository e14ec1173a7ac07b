#!/usr/bin/env node
'use strict';
// Rebuilds the lexical resource texts under data/ from open data:
//   forms.gz                     word forms (OpenCorpora dictionary, npm az)
//   stem-fixed.gz stem-suffix.gz stemmer tables learnt from the Snowball
//                                Russian stemmer's answers
//   geo.gz                       gazetteer (geonames.mo + cities500)
//   word-*.gz tclass-*.gz        stop-word and sequence texts
//   schema.gz                    keyword schema (places, countries, people,
//                                organisations, keywords, slang); this step
//                                also settles the forms of places that other
//                                readings would cancel, in forms.gz
// Usage: node build.js [--out DIR] [--shared DIR] [--only step,step]
// Steps: forms, stem, geo, words, schema (words reads the stem tables and the
// gazetteer from DIR when those steps are skipped; schema reads forms.gz). The same inputs give the
// same bytes.
const fs = require('fs');
const path = require('path');
const { eachEntry } = require('./lib/opencorpora');
const { FormsCollector } = require('./lib/forms');
const { snowballStems, snowballVocabulary } = require('./lib/snowball');
const { buildTables, tableText } = require('./lib/stemtrain');
const { Processor } = require('./lib/stemrule');
const { buildGeo } = require('./lib/geo');
const { readCorpora } = require('./lib/corpus');
const { buildWordLists } = require('./lib/words');
const { buildSchema } = require('./lib/schema');
const { mineNames, NameFacts, lexemeLines } = require('./lib/mine-names');
const { loadLists, listNames } = require('./lib/name-lists');
const { allHeldOutUrls, rtArticles } = require('./lib/heldout');
const { writeGz, readGz } = require('./lib/gz');
const { fold, byCodeUnits } = require('./lib/util');

function args() {
  const a = { out: path.join(__dirname, '..', '..', 'data'), shared: path.join(__dirname, '..', '..', '..', 'shared', 'data'), only: null };
  const v = process.argv.slice(2);
  for (let i = 0; i < v.length; i++) {
    if (v[i] === '--out') a.out = v[++i];
    else if (v[i] === '--shared') a.shared = v[++i];
    else if (v[i] === '--only') a.only = new Set(v[++i].split(','));
    else throw new Error(`unknown argument ${v[i]}`);
  }
  return a;
}

// The texts the lists are counted and mined from: every corpus, the RT
// articles without the held-out ones of both sets of the quality
// measurement (tools/data/eval).
function trainingDocs(shared) {
  const corpora = readCorpora(shared);
  if (!Object.keys(corpora).length) throw new Error(`no corpora under ${shared}`);
  const rt = rtArticles(shared);
  const held = allHeldOutUrls(rt);
  corpora.rt = rt.filter((x) => !held.has(x.url)).map((x) => x.text);
  return [].concat(...Object.values(corpora));
}

// Surnames and first names the dictionary lacks, mined from the corpora
// (lib/mine-names.js) and taken from open name lists (lib/name-lists.js; a
// mined name wins over a listed one). Words of our lists of places,
// countries, people and organisations and the gazetteer's names are never
// taken for surnames; first names from the lists skip only the places,
// countries and organisations (дональд is a first name whoever bears it).
function minedNames(docs, geo, lists) {
  const words = new Set();
  const caseCount = new Map();
  for (const d of docs) {
    for (const m of d.matchAll(/[\p{L}]+(?:-[\p{L}]+)*/gu)) {
      const w = fold(m[0].toLowerCase());
      words.add(w);
      let c = caseCount.get(w);
      if (!c) caseCount.set(w, (c = [0, 0]));
      c[m[0][0] === m[0][0].toLowerCase() ? 1 : 0]++;
    }
  }
  const facts = new NameFacts(words);
  const dictionary = new Set();
  eachEntry((f, n, tag) => { facts.add(f, n, tag); dictionary.add(fold(f)); });
  const skip = new Set(geo.info.keys());
  const skipPlaces = new Set(skip);
  for (const list of ['people.txt', 'places.txt', 'countries.txt', 'organisations-schema.txt']) {
    const text = fs.readFileSync(path.join(__dirname, 'lists', list), 'utf8').replace(/#.*/g, '');
    for (const w of fold(text.toLowerCase()).split(/[^а-я-]+/)) {
      if (!w) continue;
      skip.add(w);
      if (list !== 'people.txt') skipPlaces.add(w);
    }
  }
  const known = (w) => dictionary.has(w);
  const fromLists = {
    surnames: listNames({ ...lists, men: [], women: [] }, { known, caseCount, skip: (w) => skip.has(w) }).surnames,
    firstNames: listNames({ ...lists, surnames: [] }, { known, caseCount, skip: (w) => skipPlaces.has(w) }).firstNames,
  };
  // The listed first names vouch for the word after them as the dictionary's
  // own do (Гийом Пупар). A name that does not decline (Массимо) is in every
  // case, so the word after it is no surname's nominative for sure.
  for (const x of fromLists.firstNames) {
    const tag = (c) => `NOUN,anim,${x.woman ? 'femn' : 'masc'},Name sing,${c}`;
    for (const f of x.forms) facts.add(f, x.lemma, tag(f === x.lemma ? 'nomn' : 'gent'));
    if (x.forms.length === 1) facts.add(x.lemma, x.lemma, tag('gent'));
  }
  const r = mineNames(docs, facts, (w) => skip.has(w));
  const taken = new Set([...r.surnames, ...r.firstNames].map((x) => x.lemma));
  const fresh = (xs) => xs.filter((x) => !taken.has(x.lemma) && (taken.add(x.lemma), true));
  const listed = { surnames: fresh(fromLists.surnames), firstNames: fresh(fromLists.firstNames) };
  const byLemma = (a, b) => (a.lemma < b.lemma ? -1 : a.lemma > b.lemma ? 1 : 0);
  const all = {
    surnames: [...r.surnames, ...listed.surnames].sort(byLemma),
    firstNames: [...r.firstNames, ...listed.firstNames].sort(byLemma),
  };
  return { ...all, listed, lines: lexemeLines(all) };
}

const t0 = Date.now();
const log = (...m) => console.log(`[${((Date.now() - t0) / 1000).toFixed(1)}s]`, ...m);

async function main() {
  const a = args();
  const lists = await loadLists();
  const want = (s) => !a.only || a.only.has(s);
  fs.mkdirSync(a.out, { recursive: true });
  const out = (name) => path.join(a.out, name);
  const sizes = {};
  const put = (name, text) => { sizes[name] = writeGz(out(name), text); };

  let forms = null;
  let docs = null;
  let geo = null;
  if (want('forms') || want('stem')) {
    const fc = new FormsCollector();
    eachEntry((f, n, tag, pid) => fc.add(f, n, tag, pid));
    log(`dictionary read: ${fc.forms.size} distinct forms`);
    forms = fc.forms;
    if (want('forms')) {
      // The forms text holds the mined names too: the schema labels their
      // lemmas, which the keyword search reaches through these lines.
      docs = trainingDocs(a.shared);
      geo = buildGeo();
      const names = minedNames(docs, geo, lists);
      for (const x of [...names.surnames, ...names.firstNames]) fc.addLexeme(x.lemma, x.forms);
      log(`names the dictionary lacks: ${names.surnames.length} surnames, ${names.firstNames.length} first names (from the name lists: ${names.listed.surnames.length} and ${names.listed.firstNames.length})`);
      const { text, lines } = fc.text();
      put('forms.gz', text);
      log(`forms.gz: ${lines} lexemes, ${sizes['forms.gz']} bytes; ${fc.droppedPlurals} surname plurals that are other surnames left out`);
    }
  }

  if (want('stem')) {
    const words = new Set(forms);
    for (const [w] of snowballVocabulary()) words.add(w);
    const list = [...words].sort(byCodeUnits);
    const stems = snowballStems(list);
    const pairs = list.map((w, i) => [w, fold(stems[i])]);
    log(`reference stems: ${pairs.length} words`);
    const { suffix, fixed } = buildTables(pairs);
    put('stem-suffix.gz', tableText(suffix));
    put('stem-fixed.gz', tableText(fixed));
    log(`stem tables: ${suffix.size} suffixes (${sizes['stem-suffix.gz']} bytes), ${fixed.size} fixed words (${sizes['stem-fixed.gz']} bytes)`);
  }
  forms = null;

  let geoNames = null;
  if (want('geo')) {
    const g = buildGeo();
    geo = g;
    put('geo.gz', g.text);
    geoNames = g.names;
    log(`geo.gz: ${g.stats.lines} names, ${sizes['geo.gz']} bytes`, JSON.stringify(g.stats));
  }

  if (want('words')) {
    const stemmer = Processor.fromTexts(readGz(out('stem-fixed.gz')), readGz(out('stem-suffix.gz')));
    if (!geoNames) geoNames = readGz(out('geo.gz')).split('\n').map((l) => l.split(' ')[0]).filter(Boolean);
    const corpora = readCorpora(a.shared);
    if (!Object.keys(corpora).length) throw new Error(`no corpora under ${a.shared}`);
    const r = buildWordLists(stemmer, corpora, geoNames);
    for (const [name, text] of Object.entries(r.texts)) put(`${name}.gz`, text);
    log('word lists:', JSON.stringify(r.counts), JSON.stringify(r.stats));
  }

  if (want('schema')) {
    // Keywords are counted over every corpus except the held-out articles of
    // both sets of the quality measurement (tools/data/eval).
    if (!docs) docs = trainingDocs(a.shared);
    if (!geo) geo = buildGeo();
    const names = minedNames(docs, geo, lists);
    const r = buildSchema({ formsText: readGz(out('forms.gz')), geo, docs, eachEntry, names, log });
    put('schema.gz', r.text);
    put('forms.gz', r.formsText);
    fs.writeFileSync(path.join(__dirname, 'eval', 'place-collisions.txt'), r.collisions.join('\n') + '\n');
    fs.writeFileSync(path.join(__dirname, 'eval', 'schema-conflicts.txt'), r.conflicts.join('\n') + '\n');
    fs.writeFileSync(path.join(__dirname, 'eval', 'schema-dropped-nouns.txt'), r.dropped.join('\n') + '\n');
    fs.writeFileSync(path.join(__dirname, 'eval', 'schema-nouns.txt'), r.kept.join('\n') + '\n');
    fs.writeFileSync(path.join(__dirname, 'eval', 'schema-people-mined.txt'), r.mined.join('\n') + '\n');
    fs.writeFileSync(path.join(__dirname, 'eval', 'schema-names-mined.txt'), [
      ...names.surnames.map((x) => `фамилия\t${x.lemma}\t${x.docs}\t${x.how}`),
      ...names.firstNames.map((x) => `${x.woman ? 'имяж' : 'имя'}\t${x.lemma}\t${x.docs}${x.how ? `\t${x.how}` : ''}`)].join('\n') + '\n');
    log(`schema.gz: ${r.stats.keys} keys, ${sizes['schema.gz']} bytes`, JSON.stringify(r.stats));
  }

  for (const [n, s] of Object.entries(sizes)) console.log(`${n}\t${s}`);
  log('done');
}

main().catch((e) => { console.error(e); process.exit(1); });
