'use strict';
// The held-out news articles of the quality measurement: two disjoint sets of
// 50 RT articles, each chosen by a salted hash of the URL (the same ones every
// run). The schema builder leaves both out of its document counts, so the
// measurement is on unseen text.
//   first  the set labelled in eval/labels.txt; its misses were looked at
//          while the lists were written, so its figures flatter the schema;
//   fresh  the set labelled in eval/labels-fresh.txt before the schema's
//          output on it was ever looked at: the honest figures.
const crypto = require('crypto');

const HELD_OUT = 50;
const SETS = {
  first: { salt: 'heldout', labels: 'labels.txt' },
  fresh: { salt: 'heldout-fresh', labels: 'labels-fresh.txt' },
};

function pick(articles, salt, skip) {
  const scored = articles.filter((a) => !skip.has(a.url))
    .map((a) => [crypto.createHash('sha1').update(`${salt}:${a.url}`).digest('hex'), a.url]);
  scored.sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
  return new Set(scored.slice(0, HELD_OUT).map((s) => s[1]));
}

// The URLs of one set by name ('first' or 'fresh'). Each set excludes the
// sets named before it, so they never share an article.
function heldOutUrls(articles, name = 'first') {
  if (!SETS[name]) throw new Error(`unknown held-out set ${name}`);
  const taken = new Set();
  for (const [n, s] of Object.entries(SETS)) {
    const set = pick(articles, s.salt, taken);
    if (n === name) return set;
    for (const u of set) taken.add(u);
  }
  return taken;
}

// Every held-out URL of every set.
function allHeldOutUrls(articles) {
  const all = new Set();
  for (const n of Object.keys(SETS)) for (const u of heldOutUrls(articles, n)) all.add(u);
  return all;
}

// RT articles as { url, text } (title, summary and body joined as sentences).
function rtArticles(shared) {
  const file = require('path').join(shared, 'topics/rt-sections/rt_sections.jsonl');
  return require('fs').readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => {
    const j = JSON.parse(l);
    return { url: j.url, title: j.title, text: [j.title, j.summary, j.text].join(' . ') };
  });
}

module.exports = { heldOutUrls, allHeldOutUrls, rtArticles, HELD_OUT, SETS };
