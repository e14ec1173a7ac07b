'use strict';
// The stop-word and sequence texts of both classifiers, written as the
// classifier fetcher forms its tokens: every word is run through the service's
// stemming rule and the words of an expression are joined with "_".
//
//   word-stop-1      the general stop words (stopwords-iso, less topical words)
//   word-stop-2      punctuation marks and multi-word function expressions
//   word-sequence    multi-word names of places, countries, regions and
//                    organisations, and collocations mined from the corpora
//   tclass-stop-1    as word-stop-1, less negations, intensifiers and
//                    evaluative words
//   tclass-stop-2    as word-stop-2, less "!", "?" and brackets (smileys)
//   tclass-sequence  negation bigrams (не_хорош) from the corpora and from a
//                    list of evaluative words
const fs = require('fs');
const path = require('path');
const { tokenize } = require('./corpus');
const { fold, byCodeUnits } = require('./util');

const LISTS = path.join(__dirname, '..', 'lists');
const NEGATIONS = ['не', 'ни', 'нет', 'без'];
const PUNCT = '. , ; : ! ? … - ‐ ‑ ‒ – — ― ( ) [ ] { } « » „ “ ” " \' ‘ ’ ‚ / \\ * # % & § № + · • ¶ ‹ ›'.split(' ');
const SENTIMENT_PUNCT = new Set(['!', '?', '(', ')', '…']);

function readList(name) {
  return fs.readFileSync(path.join(LISTS, name), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean).map((l) => fold(l.toLowerCase()));
}

function stopwordsIso() {
  return require('stopwords-iso/stopwords-iso.json').ru.map((w) => fold(w.toLowerCase()));
}

const sortedText = (set) => [...set].sort(byCodeUnits).join('\n') + '\n';

// An expression's token: its words' stems joined with "_", or null when the
// text does not make 2..10 word tokens.
function expression(stemmer, text) {
  const toks = tokenize(text);
  if (toks.length < 2 || toks.length > 10) return null;
  return toks.map((t) => stemmer.processToString(t) || t).join('_');
}

const isWord = (t) => /[а-я]/.test(t) && !/[:@]/.test(t);

// Collocations: adjacent word pairs (and triples) of stems that occur at
// least minCount times and far more often together than apart.
function mineCollocations(stemmer, texts, stop, { minCount = 8, minPmi = 7, maxN = 3 } = {}) {
  const uni = new Map();
  const grams = new Map();
  let total = 0;
  const inc = (m, k) => m.set(k, (m.get(k) || 0) + 1);
  for (const text of texts) {
    const stems = tokenize(text).map((t) => (isWord(t) ? stemmer.processToString(t) || t : null));
    for (let i = 0; i < stems.length; i++) {
      if (!stems[i]) continue;
      total++;
      inc(uni, stems[i]);
      for (let n = 2; n <= maxN && i + n <= stems.length; n++) {
        const g = stems.slice(i, i + n);
        if (g.includes(null)) break;
        inc(grams, g.join('_'));
      }
    }
  }
  const out = [];
  for (const [g, c] of grams) {
    if (c < minCount) continue;
    const parts = g.split('_');
    if (parts.some((p) => stop.has(p))) continue;
    if (parts.some((p) => p.length < 2)) continue;
    let pmi = Math.log2(c) + (parts.length - 1) * Math.log2(total);
    for (const p of parts) pmi -= Math.log2(uni.get(p));
    if (pmi >= minPmi * (parts.length - 1)) out.push(g);
  }
  return out;
}

function negationBigrams(stemmer, texts, { minCount = 2 } = {}) {
  const counts = new Map();
  for (const text of texts) {
    const toks = tokenize(text);
    for (let i = 0; i + 1 < toks.length; i++) {
      if (!NEGATIONS.includes(toks[i]) || !isWord(toks[i + 1]) || NEGATIONS.includes(toks[i + 1])) continue;
      const g = `${stemmer.processToString(toks[i])}_${stemmer.processToString(toks[i + 1])}`;
      counts.set(g, (counts.get(g) || 0) + 1);
    }
  }
  return [...counts].filter(([, c]) => c >= minCount).map(([g]) => g);
}

// stemmer: a Processor over the tables just built; corpora: { name: [texts] };
// geoNames: the gazetteer's names ("нижний_новгород").
function buildWordLists(stemmer, corpora, geoNames) {
  const st = (w) => (w.includes(' ') ? expression(stemmer, w) : stemmer.processToString(w) || w);
  const topical = new Set(readList('stop-topical.txt'));
  const keep = new Set(readList('sentiment-keep.txt'));
  const iso = stopwordsIso().filter((w) => !topical.has(w));

  const stop1 = new Set(iso.map(st));
  const stop2 = new Set(PUNCT);
  for (const p of readList('stop-phrases.txt')) stop2.add(expression(stemmer, p));
  // Stems of the words kept for sentiment: a stop word with the same stem
  // would drop them all the same.
  const keepStems = new Set([...keep].map(st));
  const tstop1 = new Set(iso.filter((w) => !keep.has(w)).map(st).filter((s) => !keepStems.has(s)));
  const tstop2 = new Set([...stop2].filter((t) => !SENTIMENT_PUNCT.has(t) &&
    !t.split('_').some((w) => keepStems.has(w))));

  const allTexts = Object.values(corpora).flat();
  const seq = new Set();
  const stats = {};
  for (const n of geoNames) if (n.includes('_')) { const e = expression(stemmer, n.replace(/_/g, ' ')); if (e) seq.add(e); }
  stats.fromNames = seq.size;
  for (const o of readList('organisations.txt')) { const e = expression(stemmer, o); if (e) seq.add(e); }
  stats.fromOrganisations = seq.size - stats.fromNames;
  const stopAll = new Set([...stop1, ...stop2]);
  const mined = mineCollocations(stemmer, allTexts, stopAll);
  for (const g of mined) seq.add(g);
  stats.mined = mined.length;

  const tseq = new Set();
  const sentimentTexts = [...(corpora.opensentiment || []), ...(corpora.reviews || [])];
  for (const g of negationBigrams(stemmer, allTexts.length ? sentimentTexts.concat(corpora.lenta || [], corpora.rt || []) : [])) tseq.add(g);
  stats.negationsMined = tseq.size;
  for (const w of new Set(readList('evaluative.txt'))) for (const n of ['не']) tseq.add(`${n}_${st(w)}`);
  tseq.add(expression(stemmer, 'не очень'));

  for (const s of [stop1, stop2, tstop1, tstop2, seq, tseq]) { s.delete(null); s.delete(''); }
  return {
    texts: {
      'word-stop-1': sortedText(stop1),
      'word-stop-2': sortedText(stop2),
      'word-sequence': sortedText(seq),
      'tclass-stop-1': sortedText(tstop1),
      'tclass-stop-2': sortedText(tstop2),
      'tclass-sequence': sortedText(tseq),
    },
    counts: {
      'word-stop-1': stop1.size, 'word-stop-2': stop2.size, 'word-sequence': seq.size,
      'tclass-stop-1': tstop1.size, 'tclass-stop-2': tstop2.size, 'tclass-sequence': tseq.size,
    },
    stats,
  };
}

module.exports = { buildWordLists, mineCollocations, expression };
