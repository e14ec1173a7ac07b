'use strict';
// Running Russian text from the labelled data sets in the shared folder (read
// in place, never copied into the repository), and a tokenizer close to the
// service's: lower case, ё folded to е, words of letters, digits and "_" that
// may be joined by one inner ".", "-", "/", ":" or "@", an apostrophe inside
// a word kept, every other punctuation mark a token of its own, dashes split.
const fs = require('fs');
const path = require('path');
const { fold } = require('./util');

function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let q = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (q) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (c === '"') q = false; else field += c;
    } else if (c === '"') q = true;
    else if (c === ',') { row.push(field); field = ''; } else if (c === '\n') { row.push(field); rows.push(row); row = []; field = ''; } else if (c !== '\r') field += c;
  }
  if (field || row.length) { row.push(field); rows.push(row); }
  return rows;
}

function csvColumn(file, name) {
  const rows = parseCsv(fs.readFileSync(file, 'utf8'));
  const col = rows[0].indexOf(name);
  if (col < 0) throw new Error(`${file}: no column ${name}`);
  return rows.slice(1).map((r) => r[col] || '');
}

// Returns { name: [texts] } for the corpora found under dir (missing ones are
// skipped, so the build still runs where the shared folder is absent).
function readCorpora(dir) {
  const out = {};
  const tryRead = (name, fn) => {
    try { out[name] = fn(); } catch (e) { if (e.code !== 'ENOENT') throw e; }
  };
  tryRead('lenta', () => csvColumn(path.join(dir, 'topics/lenta-headlines-2024/lenta.csv'), 'titles'));
  tryRead('rt', () => fs.readFileSync(path.join(dir, 'topics/rt-sections/rt_sections.jsonl'), 'utf8')
    .split('\n').filter(Boolean).map((l) => { const j = JSON.parse(l); return [j.title, j.summary, j.text].join(' . '); }));
  tryRead('opensentiment', () => csvColumn(path.join(dir,
    'sentiment/open-sentiment-corpus/opensentimentcorpus-final-by-majority.csv'), 'Sentence'));
  tryRead('reviews', () => csvColumn(path.join(dir,
    'sentiment/sentirueval2015-reviews/sentirueval2015_reviews_whole_sentiment.csv'), 'text'));
  return out;
}

const WORD = /[\p{L}\p{Nd}_]/u;
function tokenize(text) {
  const s = fold(text.toLowerCase()).replace(/[`’]/g, "'").replace(/[“”″]/g, '"')
    .replace(/…/g, '.').replace(/[—–]/g, ' -');
  const out = [];
  let cur = '';
  const chars = Array.from(s);
  for (let i = 0; i < chars.length; i++) {
    const c = chars[i];
    if (WORD.test(c)) { cur += c; continue; }
    const next = chars[i + 1];
    if (cur && ".-/:@'".includes(c) && next && WORD.test(next)) { cur += c; continue; }
    if (cur) { out.push(cur); cur = ''; }
    if (/[\p{P}+№]/u.test(c)) out.push(c);
  }
  if (cur) out.push(cur);
  return out;
}

module.exports = { readCorpora, tokenize, parseCsv };
