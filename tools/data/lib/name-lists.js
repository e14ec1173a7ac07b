'use strict';
// Surnames and first names from open name lists, for the ones the forms
// dictionary lacks:
//   - the Russian and Ukrainian person names of the npm package
//     @faker-js/faker (its ru and uk locales: last and first names by gender);
//     a Ukrainian surname's spelling is brought to the Russian one (і -> и,
//     є -> е, ґ -> г, -ський -> -ский, -ець -> -ец; see fromUkrainian() for the ones
//     left out), a Ukrainian first name is taken only when spelled the
//     Russian way;
//   - lists/first-names-foreign.txt: foreign first names in their Russian
//     spelling, by language.
// Each name becomes a lexeme of the forms text (lemma and case forms), like
// the mined ones (lib/mine-names.js), so that the schema's name labels reach
// it. Case forms come from the inflection rules of the npm package
// petrovich; a Russian surname (-ов, -ин, -ский) takes mine-names.js's
// surnameForms(), which files the woman's forms under the man's lemma as the
// dictionary does.
//
// A name is left out when the dictionary knows it (any reading: the
// dictionary's own word wins), when the corpora write it in lower case at
// least as often as capitalised (a common word the dictionary lacks), or when
// skip() says it names a place, a country or a person of our lists. A
// generated case form that the dictionary knows is left out, so no common
// word gains a reading.
const fs = require('fs');
const path = require('path');
const petrovich = require('petrovich');
const { fold } = require('./util');
const { surnameForms } = require('./mine-names');

const CASES = ['genitive', 'dative', 'accusative', 'instrumental', 'prepositional'];
const RUSSIAN = /(ов|ев|ин|ын|[сц]кий)$/;

// The Russian spelling of a Ukrainian surname, or null when it is a guess: a
// name with ї or an apostrophe, or an adjectival one other than -ський
// (Ukrainian -овий is Russian -овый or -овой).
function fromUkrainian(w) {
  if (/[ї'’ʼ]/.test(w) || (/[ийя]$/.test(w) && !/[сц]ьк(ий|а)$/.test(w))) return null;
  return w.replace(/і/g, 'и').replace(/є/g, 'е').replace(/ґ/g, 'г').replace(/([сц])ький$/, '$1кий')
    .replace(/([сц])ька$/, '$1кая').replace(/ець$/, 'ец');
}

// A Ukrainian first name is taken only when it is spelled as in Russian
// (Богдан, Тарас): Іван, Микита are Иван, Никита in Russian text.
const sameSpelling = (w) => (/[іїєґ'’ʼ]/.test(w) ? null : w);

// A woman's surname -> the man's lemma the dictionary would file it under,
// or null when it has no Russian shape.
function manOf(w) {
  let m = /^(.+(?:ов|ев|ин|ын))а$/.exec(w);
  if (m) return m[1];
  m = /^(.+[сц]к)ая$/.exec(w);
  return m ? `${m[1]}ий` : null;
}

// The npm lists (faker is an ES module: loaded once, before the build).
async function loadLists() {
  const { ru, uk } = await import('@faker-js/faker');
  const lower = (xs) => xs.map((x) => fold(x.toLowerCase()));
  const surnames = new Set();
  const men = new Set();
  const women = new Set();
  const addSurname = (w) => {
    if (!w || !/^[а-я]+(?:-[а-я]+)?$/.test(w)) return;
    surnames.add(manOf(w) || w);
  };
  const same = (w) => w;
  for (const [locale, last, first] of [[ru, same, same], [uk, fromUkrainian, sameSpelling]]) {
    const p = locale.person;
    for (const g of Object.keys(p.last_name)) for (const w of lower(p.last_name[g])) addSurname(last(w));
    for (const w of lower(p.first_name.male || [])) { const c = first(w); if (c) men.add(c); }
    for (const w of lower(p.first_name.female || [])) { const c = first(w); if (c) women.add(c); }
  }
  // Foreign first names: "м Имя" or "ж Имя", "#" comments.
  const file = path.join(__dirname, '..', 'lists', 'first-names-foreign.txt');
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const m = /^([мж])\s+(.+)$/.exec(line);
    if (!m) throw new Error(`first-names-foreign.txt: bad line ${raw}`);
    for (const w of m[2].split(/\s*,\s*/).filter(Boolean)) (m[1] === 'ж' ? women : men).add(fold(w.toLowerCase()));
  }
  const sorted = (s) => [...s].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return { surnames: sorted(surnames), men: sorted(men), women: sorted(women) };
}

const cap = (w) => w.replace(/(^|-)([а-я])/g, (_, d, c) => d + c.toUpperCase());
const inflect = (gender, kind, w) => CASES.map((c) => fold(petrovich[gender][kind][c](cap(w)).toLowerCase()));

// lists: loadLists()'s result; known(w): the dictionary has the form;
// caseCount: word -> [capitalised, lower case] in the corpora; skip(w): as
// above. Returns { surnames, firstNames } in mine-names.js's shape.
function listNames(lists, { known, caseCount, skip }) {
  const fit = (w) => {
    if (w.length < 3 || known(w) || skip(w)) return false;
    const c = caseCount.get(w);
    return !c || c[1] < c[0] || c[1] === 0;
  };
  const keep = (lemma, forms) => [lemma, ...[...new Set(forms)].filter((f) => f !== lemma && /^[а-я-]+$/.test(f) && !known(f))];
  const surnames = [];
  for (const w of lists.surnames) {
    if (!fit(w)) continue;
    const forms = RUSSIAN.test(w) ? surnameForms(w) : [w, ...inflect('male', 'last', w), ...inflect('female', 'last', w)];
    surnames.push({ lemma: w, forms: keep(w, forms), docs: 0, how: 'list' });
  }
  const firstNames = [];
  for (const [ws, woman] of [[lists.men, false], [lists.women, true]]) {
    for (const w of ws) {
      if (!fit(w)) continue;
      firstNames.push({ lemma: w, forms: keep(w, [w, ...inflect(woman ? 'female' : 'male', 'first', w)]), woman, docs: 0, how: 'list' });
    }
  }
  return { surnames, firstNames };
}

module.exports = { loadLists, listNames, fromUkrainian };
