// Writes a corpus of real documents as analyse request records, one JSON line
// each, from the labelled topic data in the shared folder: every RT article
// (title, summary and the start of the body) and Lenta.ru headlines (title
// only) up to the count asked for, an article at every tenth line while they
// last. Each record carries "requestId":"doc-<n>", so that answers of the
// batch tool and of the service can be compared byte for byte.
// The count "all" takes every document of the topic data once: the RT, RIA
// Novosti and Lenta.ru (crime) articles in full and every Lenta.ru headline.
//
//   node bench/batch/make-corpus.mjs [count|all] [shared-dir] > corpus.jsonl
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const all = process.argv[2] === 'all';
const shared = process.argv[3] ?? path.join(here, '..', '..', '..', 'shared');
const topics = path.join(shared, 'data', 'topics');

const readJsonl = (...parts) =>
  fs
    .readFileSync(path.join(topics, ...parts), 'utf8')
    .split('\n')
    .filter((l) => l.trim() !== '')
    .map((l) => JSON.parse(l));
const articles = readJsonl('rt-sections', 'rt_sections.jsonl').map((a) => ({
  title: a.title,
  content: [a.summary, a.text].filter(Boolean).join('\n\n'),
}));
if (all) {
  for (const parts of [['ria-news-topics', 'ria_news_topics.jsonl'], ['lenta-crime-taiga', 'lenta_crime_taiga.jsonl']]) {
    for (const a of readJsonl(...parts)) articles.push({ title: a.title, content: a.text });
  }
}

// CSV "dates,topics,titles"; a field may be quoted, "" inside quotes is ".
function parseCsv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; }
    else if (c === '\n') { row.push(field); rows.push(row); row = []; field = ''; }
    else if (c !== '\r') field += c;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}
const headlines = parseCsv(
  fs.readFileSync(path.join(topics, 'lenta-headlines-2024', 'lenta.csv'), 'utf8'))
  .slice(1)
  .filter((r) => r.length >= 3 && r[2] !== '')
  .map((r) => ({ title: r[2], content: '' }));

const count = all ? articles.length + headlines.length : Number(process.argv[2] ?? 10000);
const out = [];
let a = 0, h = 0;
for (let n = 0; n < count; n++) {
  let doc;
  if ((n % 10 === 0 && a < articles.length) || h >= headlines.length) doc = articles[a++ % articles.length];
  else doc = headlines[h++];
  out.push(JSON.stringify({ requestId: `doc-${n + 1}`, title: doc.title, content: doc.content, isHTML: false }));
}
process.stdout.write(out.join('\n') + '\n');
