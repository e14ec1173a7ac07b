'use strict';
// Learns the two stemmer tables from words whose correct stems are known.
//
// The service's suffix rule replaces the longest tail of a word that the suffix
// table holds. Our reference stems are always a prefix of the word, so a word's
// correct answer is "drop r characters". Put every training word, reversed,
// into a trie: a node is a tail, and a table entry on a node says "words with
// this tail drop r characters". A word takes the answer of its deepest
// labelled node (the longest listed tail), or keeps itself when none is.
//
// Choosing the labels is a dynamic programme over the trie. For a node v and
// the label L inherited from above, cost(v, L) is the smallest number of table
// entries plus wrong words in v's subtree:
//   cost(v, L) = min( S(v, L), ENTRY + min over M <= depth(v) of S(v, M) )
//   S(v, L)    = WRONG * (words ending at v whose answer is not L)
//              + sum over children c of cost(c, L)
// A subtree whose words all share one answer r (with r <= depth) needs at
// most one entry at its top, so it is not walked further: that keeps the
// walk to the nodes where answers differ. Every word left wrong gets a fixed
// entry afterwards, as does every word that the full rule (fixed, number,
// hyphen, suffix) still gets wrong, such as hyphenated words.
const { Processor } = require('./stemrule');

const reverse = (s) => Array.from(s).reverse().join('');

// pairs: [[word, stem]] with stem a prefix of word, words distinct and made of
// letters only. Returns the suffix table as a Map tail -> value.
function learnSuffixes(pairs, { entry = 1, wrong = 1 } = {}) {
  const answer = new Map();
  for (const [w, s] of pairs) answer.set(reverse(w), w.length - s.length);
  const items = [...answer.keys()].sort().map((w) => [w, answer.get(w)]);
  answer.clear();
  let K = 0;
  for (const it of items) K = Math.max(K, it[1] + 1);

  // Nodes in preorder: node 0 is the root (the empty tail).
  let cap = 1 << 20;
  let parent = new Int32Array(cap);
  let depth = new Uint8Array(cap);
  let word = new Int32Array(cap);
  let endR = new Int8Array(cap);
  let n = 1;
  endR[0] = -1;
  const grow = () => {
    cap *= 2;
    const g = (a, T) => { const b = new T(cap); b.set(a); return b; };
    parent = g(parent, Int32Array); depth = g(depth, Uint8Array);
    word = g(word, Int32Array); endR = g(endR, Int8Array);
  };
  const stack = [0];
  let prev = '';
  items.forEach(([w, r], i) => {
    let l = 0;
    while (l < w.length && l < prev.length && w[l] === prev[l]) l++;
    stack.length = l + 1;
    for (let d = l + 1; d <= w.length; d++) {
      if (n === cap) grow();
      parent[n] = stack[stack.length - 1];
      depth[n] = d;
      word[n] = i;
      endR[n] = -1;
      stack.push(n++);
    }
    endR[stack[stack.length - 1]] = r;
    prev = w;
  });

  // Word counts and purity (-2 no word, -1 mixed answers, else the one answer).
  const count = new Int32Array(n);
  const pure = new Int8Array(n);
  for (let v = 0; v < n; v++) { pure[v] = endR[v] >= 0 ? endR[v] : -2; count[v] = endR[v] >= 0 ? 1 : 0; }
  for (let v = n - 1; v > 0; v--) {
    const p = parent[v];
    count[p] += count[v];
    pure[p] = pure[p] === -2 ? pure[v] : pure[v] === -2 || pure[v] === pure[p] ? pure[p] : -1;
  }
  // 0: walked by the programme; 1: top of a uniform subtree; 2: inside one.
  const status = new Uint8Array(n);
  const slot = new Int32Array(n).fill(-1);
  let walked = 0;
  slot[0] = walked++;
  for (let v = 1; v < n; v++) {
    if (status[parent[v]] !== 0) { status[v] = 2; continue; }
    if (pure[v] >= 0 && pure[v] <= depth[v]) status[v] = 1;
    else slot[v] = walked++;
  }
  const S = new Float64Array(walked * K);
  const best = new Int8Array(walked);
  for (let v = n - 1; v >= 0; v--) {
    if (status[v] === 2) continue;
    const p = parent[v];
    if (status[v] === 1) {
      const r = pure[v];
      const off = slot[p] * K;
      const c = Math.min(entry, count[v] * wrong);
      for (let L = 0; L < K; L++) if (L !== r) S[off + L] += c;
      continue;
    }
    const off = slot[v] * K;
    if (endR[v] >= 0) for (let L = 0; L < K; L++) if (L !== endR[v]) S[off + L] += wrong;
    let m = 0;
    for (let M = 1; M < K && M <= depth[v]; M++) if (S[off + M] < S[off + m]) m = M;
    best[slot[v]] = m;
    if (v === 0) break;
    const lab = entry + S[off + m];
    const poff = slot[p] * K;
    for (let L = 0; L < K; L++) S[poff + L] += Math.min(S[off + L], lab);
  }

  // Top-down: decide the labels.
  const eff = new Int8Array(n);
  const table = new Map();
  const label = (v, r) => {
    const tail = reverse(items[word[v]][0].slice(0, depth[v]));
    table.set(tail, r === 0 ? tail : r === depth[v] ? '_' : tail.slice(0, depth[v] - r));
  };
  for (let v = 1; v < n; v++) {
    if (status[v] === 2) continue;
    const L = eff[parent[v]];
    if (status[v] === 1) {
      const r = pure[v];
      if (r !== L && entry <= count[v] * wrong) label(v, r);
      continue;
    }
    const off = slot[v] * K;
    const m = best[slot[v]];
    if (m !== L && entry + S[off + m] <= S[off + L]) { label(v, m); eff[v] = m; } else eff[v] = L;
  }
  return { table, nodes: n, walked };
}

// Builds both tables: suffixes learnt from the letter-only words, then a fixed
// entry for every word (of all pairs) that the full rule still gets wrong.
function buildTables(pairs, opts) {
  const plain = pairs.filter(([w]) => /^[а-я]+$/.test(w));
  let t0 = Date.now();
  const { table, nodes, walked } = learnSuffixes(plain, opts);
  if (process.env.STEM_DEBUG) console.error('learn', (Date.now() - t0) / 1000);
  t0 = Date.now();
  // The reference stemmer only ever touches the end of a hyphenated word, so
  // the parts before the last hyphen stay as they are. A part that is never
  // a word of its own nor the last part of a compound (греко-, зубово-) is
  // protected with a fixed entry: that also serves compounds never seen.
  const standalone = new Set(plain.map(([w]) => w));
  const lastParts = new Set();
  const leftParts = new Set();
  for (const [w] of pairs) {
    if (!w.includes('-')) continue;
    const parts = w.split('-');
    lastParts.add(parts[parts.length - 1]);
    for (const p of parts.slice(0, -1)) if (/^[а-я]+$/.test(p)) leftParts.add(p);
  }
  const fixed = new Map();
  for (const p of leftParts) if (!standalone.has(p) && !lastParts.has(p)) fixed.set(p, p);
  // Words without a hyphen first: a hyphenated word's stems depend on the
  // entries of its parts, never the other way round.
  const toStore = (m) => new Map([...m].map(([k, v]) => [k, [v]]));
  const suffixStore = toStore(table);
  for (const hyphen of [false, true]) {
    const proc = new Processor(toStore(fixed), suffixStore);
    for (const [w, s] of pairs) {
      if (w.includes('-') === hyphen && proc.processToString(w) !== s) fixed.set(w, s);
    }
  }
  if (process.env.STEM_DEBUG) console.error('check', (Date.now() - t0) / 1000);
  return { suffix: table, fixed, nodes, walked };
}

// Table texts: one entry a line, sorted by key; a key that maps to itself is
// written alone.
function tableText(map) {
  const keys = [...map.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return keys.map((k) => (map.get(k) === k ? k : `${k} ${map.get(k)}`)).join('\n') + '\n';
}

module.exports = { learnSuffixes, buildTables, tableText };
