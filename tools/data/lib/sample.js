'use strict';
// The evaluation sample: 100,000 distinct dictionary forms (ё folded) drawn
// with a fixed seed, so every run measures the same words.
const { eachEntry } = require('./opencorpora');
const { fold, byCodeUnits } = require('./util');

function mulberry32(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function distinctForms() {
  const forms = new Set();
  eachEntry((f) => forms.add(fold(f)));
  return [...forms].sort(byCodeUnits);
}

function sampleOf(sortedForms, size = 100000, seed = 20240601) {
  const rnd = mulberry32(seed);
  const idx = Array.from(sortedForms, (_, i) => i);
  for (let i = idx.length - 1; i > 0 && i >= idx.length - size; i--) {
    const j = Math.floor(rnd() * (i + 1));
    [idx[i], idx[j]] = [idx[j], idx[i]];
  }
  return idx.slice(Math.max(0, idx.length - size)).sort((a, b) => a - b).map((i) => sortedForms[i]);
}

module.exports = { distinctForms, sampleOf };
