// Writes the benchmark inputs from the evaluation sentences of the language
// tools (out/lang/text/<lang>.eval.tsv, made by tools/lang/extract.mjs):
//   DIR/sentences.txt   200 sentences of each language, one a line
//   DIR/doc5k/*.txt     4 documents of about 5 KB per language
//   DIR/doc100k/*.txt   1 document of about 100 KB per language
// Documents are runs of consecutive sentences of one language. Deterministic.
//   node bench/lang/inputs.mjs [TEXT_DIR] [DIR]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const textDir = path.resolve(process.argv[2] ?? path.join(root, 'out/lang/text'));
const dir = path.resolve(process.argv[3] ?? path.join(root, 'out/lang/bench'));
const LANGS = ['ar', 'be', 'bg', 'de', 'el', 'en', 'es', 'fr', 'hy', 'it', 'ka', 'kk', 'mk', 'ru', 'sr', 'uk', 'zh'];

for (const sub of ['doc5k', 'doc100k']) {
  fs.rmSync(path.join(dir, sub), { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, sub), { recursive: true });
}
const sentences = [];
for (const lang of LANGS) {
  const rows = fs.readFileSync(path.join(textDir, `${lang}.eval.tsv`), 'utf8')
    .split('\n').filter(Boolean).map((l) => l.slice(l.indexOf('\t') + 1));
  sentences.push(...rows.slice(0, 200));
  // Documents cycle through the sentences (the Armenian, Arabic and Georgian
  // sets are small, so their 100 KB document repeats sentences).
  let next = 0;
  const doc = (bytes) => {
    let text = '';
    while (Buffer.byteLength(text) < bytes) text += rows[next++ % rows.length] + (next % 5 ? ' ' : '\n');
    return text;
  };
  for (let i = 0; i < 4; i++) fs.writeFileSync(path.join(dir, 'doc5k', `${lang}-${i}.txt`), doc(5000));
  fs.writeFileSync(path.join(dir, 'doc100k', `${lang}.txt`), doc(100000));
}
fs.writeFileSync(path.join(dir, 'sentences.txt'), sentences.join('\n') + '\n');
console.error(`wrote ${sentences.length} sentences and ${LANGS.length * 5} documents to ${dir}`);
