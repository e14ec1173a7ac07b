'use strict';
// The service's stemming rule, reproduced so that the data tools can write
// tokens exactly as the classifier fetcher forms them and can measure how well
// the stem tables agree with the Snowball Russian stemmer.
//
// Rule, in order: a word in the fixed table gets its listed stems; a floating
// point literal is its own stem; a hyphenated word is split at its first "-"
// and every stem of the left part is joined with every stem of the right part;
// otherwise the longest tail of the word (the whole word first, never the empty
// tail) found in the suffix table is replaced by each of its values ("_" is the
// empty replacement); no tail found leaves the word as it is. Stems are handed
// out once each, in order, and joined with "|".
const fs = require('fs');
const zlib = require('zlib');

// Line rules shared by every resource text: lower-case the line, split it at
// runs of white space.
function eachLineFields(text, visit) {
  for (const line of text.split('\n')) {
    const fields = line.toLowerCase().split(/[\s\u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/u)
      .filter((f) => f.length > 0);
    if (fields.length) visit(fields);
  }
}

// A store maps a key to its list of values (no duplicates, first-added order).
function newStore(text) {
  const m = new Map();
  const add = (k, v) => {
    const cur = m.get(k);
    if (!cur) m.set(k, [v]);
    else if (!cur.includes(v)) cur.push(v);
  };
  eachLineFields(text, (f) => {
    if (f.length === 1) add(f[0], f[0]);
    else for (let i = 1; i < f.length; i++) add(f[0], f[i]);
  });
  return m;
}

const DIG = '[0-9](?:_?[0-9])*';
const HEX = '[0-9a-fA-F](?:_?[0-9a-fA-F])*';
const NUM_RE = new RegExp(
  `^[+-]?(?:(?:${DIG}(?:\\.(?:${DIG})?)?|\\.${DIG})(?:[eE][+-]?${DIG})?` +
  `|0[xX](?:${HEX}(?:\\.(?:${HEX})?)?|\\.${HEX})[pP][+-]?${DIG}` +
  '|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?|[nN][aA][nN])$');

function isNumber(word) {
  if (!NUM_RE.test(word)) return false;
  const w = word.replace(/_/g, '');
  if (/^[+-]?(inf|infinity|nan)$/i.test(w)) return true;
  let v;
  if (/^[+-]?0x/i.test(w)) {
    const m = /^([+-]?)0x([0-9a-f]*)(?:\.([0-9a-f]*))?p([+-]?\d+)$/i.exec(w);
    const mant = parseInt((m[2] || '0') + (m[3] || ''), 16);
    v = mant * Math.pow(2, parseInt(m[4], 10) - 4 * (m[3] || '').length);
  } else {
    v = Number(w);
  }
  return Number.isFinite(v);
}

class Processor {
  constructor(fixed, suffix) {
    this.fixed = fixed;
    this.suffix = suffix;
  }

  static fromTexts(fixedText, suffixText) {
    return new Processor(newStore(fixedText), newStore(suffixText));
  }

  static fromFiles(fixedGz, suffixGz) {
    const read = (p) => zlib.gunzipSync(fs.readFileSync(p)).toString('utf8');
    return Processor.fromTexts(read(fixedGz), read(suffixGz));
  }

  process(word) {
    const out = [];
    const hand = (s) => { if (!out.includes(s)) out.push(s); };
    const fixed = this.fixed.get(word);
    if (fixed) { fixed.forEach(hand); return out; }
    if (isNumber(word)) return [word];
    const h = word.indexOf('-');
    if (h >= 0) {
      const left = this.process(word.slice(0, h));
      const right = this.process(word.slice(h + 1));
      for (const l of left) for (const r of right) hand(l + '-' + r);
      return out;
    }
    // Tails start at character boundaries: skip the low half of a surrogate pair.
    for (let i = 0; i < word.length; i++) {
      const c = word.charCodeAt(i);
      if (c >= 0xdc00 && c <= 0xdfff) continue;
      const vals = this.suffix.get(word.slice(i));
      if (vals) {
        const head = word.slice(0, i);
        for (const e of vals) hand(e === '_' ? head : head + e);
        return out;
      }
    }
    return [word];
  }

  processToString(word) {
    return this.process(word).join('|');
  }
}

module.exports = { Processor, newStore, eachLineFields, isNumber };
