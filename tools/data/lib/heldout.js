'use strict';
// The held-out news articles of the quality measurement: 50 RT articles chosen
// by a hash of their URL (the same ones every run). The schema builder leaves
// them out of its document counts, so the measurement is on unseen text.
const crypto = require('crypto');

const HELD_OUT = 50;

function heldOutUrls(articles) {
  const scored = articles.map((a) => [crypto.createHash('sha1').update(`heldout:${a.url}`).digest('hex'), a.url]);
  scored.sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
  return new Set(scored.slice(0, HELD_OUT).map((s) => s[1]));
}

module.exports = { heldOutUrls, HELD_OUT };

// RT articles as { url, text } (title, summary and body joined as sentences).
function rtArticles(shared) {
  const file = require('path').join(shared, 'topics/rt-sections/rt_sections.jsonl');
  return require('fs').readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => {
    const j = JSON.parse(l);
    return { url: j.url, title: j.title, text: [j.title, j.summary, j.text].join(' . ') };
  });
}

module.exports.rtArticles = rtArticles;
