'use strict';
// Name words that the forms dictionary lacks, mined from running text.
//
// The keyword search sees a word's labels only through its lemma, so a
// surname the dictionary does not know (винник, губерниев, бьорген) carries no
// =фамилия label and the generic keys "=имя_=фамилия" and the like cannot turn
// "Александр Винник" into a person. This module finds such words in the
// corpora and gives each a lexeme of its own (lemma and case forms) for the
// forms text; the schema labels the lemma.
//
// Evidence, each counted once per document:
//   - pair: a capitalised word right after a first name the dictionary knows
//     (a form of a Name lexeme; a first name that is a common word too, пол or
//     роман, only off a sentence start), only whitespace between the two;
//     also a word the dictionary knows only as a common noun's plural or a
//     first name when it has a Russian surname's shape (рябков, сердюков);
//   - shape: a capitalised word off a sentence start with a Russian surname
//     ending (-ов, -ев, -ин, -ын and their case forms), seen in two
//     documents at least; such a word is hardly anything else when the
//     dictionary does not know it;
//   - first names: a capitalised word right before a surname (the
//     dictionary's or a mined one), in two documents at least or before two
//     different surnames.
// A candidate is dropped when the dictionary knows it (but for the weak
// words above), when the corpora ever write it in lower case off a sentence
// start, when it is written in capitals only (an abbreviation), or when it or
// its nominative is a place, a country or another name of our lists (skip()).
//
// Case forms are grouped under one lemma: -ов/-ев/-ин/-ын surnames (and their
// woman's forms -ова, -овой ...) under the man's nominative, -ский/-цкий
// under -ский; any other word under the spelling seen after a first name in
// the nominative, with the case forms its ending gives (declension()). A
// generated form that the dictionary knows is left out, so no common word
// gains a reading. The result is sorted: the same corpora give the same lines.
const { fold } = require('./util');

const WORD = /[\p{L}]+(?:-[\p{L}]+)*/gu;
const CYR = /^[а-я]+(?:-[а-я]+)?$/;
const NAME = 1;
const NAMEF = 2;
const NAMEM = 4;
const SURN = 8;
const OTHER = 16;
// Russian surname nominatives that the shape alone may vouch for.
const SHAPE = /(ов|ев|ин|ын)$/;

// A name word the dictionary does not know: its genitive, dative,
// accusative, instrumental and prepositional by its ending (a man's
// declension for a consonant), or null when it does not decline or is known.
function declension(w, index) {
  if ((index && index.has(w)) || !/^[а-я-]{2,}$/.test(w)) return null;
  const stem = w.slice(0, -1);
  const cons = /[бвгджзклмнпрстфхцчшщй]$/;
  if (/(ов|ев|ин|ын)$/.test(w)) return [`${w}а`, `${w}у`, `${w}а`, `${w}ым`, `${w}е`];
  if (/(ова|ева|ина|ына)$/.test(w)) return [`${stem}ой`, `${stem}ой`, `${stem}у`, `${stem}ой`, `${stem}ой`];
  if (/(ский|цкий)$/.test(w)) return ['ого', 'ому', 'ого', 'им', 'ом'].map((e) => w.slice(0, -2) + e);
  if (/(ская|цкая)$/.test(w)) return ['ой', 'ой', 'ую', 'ой', 'ой'].map((e) => w.slice(0, -2) + e);
  if (/[жшчщц]$/.test(w)) return [`${w}а`, `${w}у`, `${w}а`, `${w}ем`, `${w}е`];
  if (/й$/.test(w)) return ['я', 'ю', 'я', 'ем', 'е'].map((e) => stem + e);
  if (cons.test(w)) return [`${w}а`, `${w}у`, `${w}а`, `${w}ом`, `${w}е`];
  if (/ь$/.test(w)) return ['я', 'ю', 'я', 'ем', 'е'].map((e) => stem + e);
  if (/[гкхжшчщ]а$/.test(w)) return ['и', 'е', 'у', 'ой', 'е'].map((e) => stem + e);
  if (/а$/.test(w)) return ['ы', 'е', 'у', 'ой', 'е'].map((e) => stem + e);
  if (/[^и]я$/.test(w)) return ['и', 'е', 'ю', 'ей', 'е'].map((e) => stem + e);
  return null;
}

// The nominative of a Russian-shaped surname form and its kind, or null:
// губерниева -> губерниев, ковальской -> ковальский.
const RUSSIAN = [
  [/^(.{2,}(?:ов|ев|ин|ын))(?:|а|у|ым|е|ой|ою)$/, (m) => m[1]],
  [/^(.{2,}[сц]к)(?:ий|ого|ому|им|ом|ая|ой|ую)$/, (m) => `${m[1]}ий`],
];
function russianBase(w) {
  for (const [re, base] of RUSSIAN) {
    const m = re.exec(w);
    if (m) return base(m);
  }
  return null;
}

// Every form of a mined surname lemma: a man's and a woman's for the Russian
// kinds, the ending's declension for any other.
function surnameForms(lemma) {
  if (/(ов|ев|ин|ын)$/.test(lemma)) return [lemma, ...['а', 'у', 'ым', 'е', 'ой', 'ою'].map((e) => lemma + e)];
  if (/[сц]кий$/.test(lemma)) {
    const s = lemma.slice(0, -2);
    return [lemma, ...['ого', 'ому', 'им', 'ом', 'ая', 'ой', 'ую'].map((e) => s + e)];
  }
  return [lemma, ...(declension(lemma) || [])];
}

// Dictionary facts about the words of the corpora, gathered from the
// dictionary's entries (add() per entry): the union of the reading kinds of
// each form and the genders of its first-name readings.
class NameFacts {
  constructor(words) { this.words = words; this.flags = new Map(); this.cases = new Map(); this.surnNom = new Set(); this.strong = new Set(); }

  add(form, normal, tag) {
    const f = fold(form);
    if (!this.words.has(f)) return;
    const g = new Set(tag.split(/[ ,]/));
    let bits = 0;
    if (g.has('Patr')) bits = OTHER;
    else if (g.has('NOUN') && (g.has('Name') || g.has('Surn'))) {
      if (g.has('Name')) bits |= NAME | (g.has('femn') || g.has('Ms-f') ? NAMEF : 0) | (g.has('masc') || g.has('Ms-f') ? NAMEM : 0);
      if (g.has('Surn')) {
        bits |= SURN;
        if (g.has('nomn') && g.has('sing')) this.surnNom.add(f);
      }
    } else bits = OTHER;
    this.flags.set(f, (this.flags.get(f) || 0) | bits);
    // Weak readings: a common noun's plural (сивков of сивко, лисов of лис)
    // or a first name that is no surname (вагнер).
    const weak = (bits === OTHER && g.has('NOUN') && g.has('plur') && !g.has('Geox') && !g.has('Orgn')) || ((bits & NAME) && !(bits & SURN));
    if (!weak) this.strong.add(f);
    if (bits & NAME) {
      const nom = g.has('nomn') && g.has('sing');
      this.cases.set(f, (this.cases.get(f) || 0) | (nom ? 1 : 2));
    }
  }

  // The form is a first name in the nominative and in no other case
  // (александра is a woman's nominative and a man's genitive: not).
  nominative(w) { return this.cases.get(w) === 1; }

  // Every reading of the form is a common noun's plural or a first name.
  weak(w) { return this.flags.has(w) && !this.strong.has(w); }

  // The form is a surname's nominative (a man's or a woman's).
  surnameNominative(w) { return this.surnNom.has(w); }
}

// The words of a text with their sentence-start mark and whether only blanks
// separate each from the next.
function words(text) {
  const out = [];
  let last = 0;
  let start = true;
  for (const m of text.matchAll(WORD)) {
    const gap = text.slice(last, m.index);
    if (out.length) out[out.length - 1].joined = /^[ \u00a0]+$/.test(gap);
    if (/[.!?…]/.test(gap)) start = true;
    const w = m[0];
    out.push({ raw: w, w: fold(w.toLowerCase()), cap: /^\p{Lu}/u.test(w), upper: w.length > 1 && w === w.toUpperCase(), start, joined: false });
    start = false;
    last = m.index + w.length;
  }
  return out;
}

// docs: raw texts; facts: NameFacts over their words; skip(w): w names a
// place, a country or something else of our lists. Returns
// { surnames: [{ lemma, forms, docs, how }], firstNames: [{ lemma, forms,
// woman, docs }] } sorted by lemma.
function mineNames(docs, facts, skip) {
  const flags = (w) => facts.flags.get(w) || 0;
  const known = (w) => facts.flags.has(w);
  const texts = docs.map(words);
  const lower = new Set();
  for (const ws of texts) for (const t of ws) if (!t.cap && !t.start) lower.add(t.w);
  const capitalised = new Set();
  for (const ws of texts) for (const t of ws) if (t.cap) capitalised.add(t.w);
  const fit = (t) => t.cap && !t.upper && CYR.test(t.w) && t.w.length >= 3 && !known(t.w) && !lower.has(t.w) && !skip(t.w);
  // After a first name, a word the dictionary knows only weakly (as a common
  // noun's plural: рябков of рябок, сердюков of сердюк) is taken when it has a
  // Russian surname's shape.
  const weakFit = (t) => t.cap && !t.upper && CYR.test(t.w) && facts.weak(t.w) && SHAPE.test(t.w) && !lower.has(t.w) && !skip(t.w);
  const firstName = (t) => {
    const f = flags(t.w);
    return t.cap && (f & NAME) && !(f & SURN && !(f & NAME)) && !(f & OTHER && t.start);
  };

  // The nominative of a surname seen right after the first name a: the word
  // itself after a nominative or after a woman's name (a woman's surname that
  // is no Russian kind does not decline); after a man's name in another case,
  // the consonant stem its case ending leaves (виннику -> винник).
  const pairLemma = (w, a) => {
    const f = flags(a);
    if (facts.nominative(a)) return w;
    if ((f & NAMEF) && !(f & NAMEM)) return /(ы|и|е|у|ю|ой|ей)$/.test(w) ? null : w;
    if (!(f & NAMEM) || (f & NAMEF)) return null;
    // The stem must be seen as a word of its own (нетаньяху is no case
    // form of нетаньях).
    const m = /^(.*[бвгдзклмнпрстфхжшчщц])(а|у|ом|е)$/.exec(w) || /^(.*[жшчщц])(ем)$/.exec(w);
    return m && capitalised.has(m[1]) ? m[1] : null;
  };

  // Surname lemmas: lemma -> { docs, pair }.
  const lemmas = new Map();
  const note = (lemma, d, pair, own) => {
    if ((known(lemma) && !facts.weak(lemma)) || skip(lemma)) return;
    let x = lemmas.get(lemma);
    if (!x) lemmas.set(lemma, (x = { docs: new Set(), pair: new Set(), own: false }));
    x.docs.add(d);
    if (pair) x.pair.add(d);
    if (own) x.own = true;
  };
  texts.forEach((ws, d) => {
    for (let i = 0; i < ws.length; i++) {
      const t = ws[i];
      const base = fit(t) ? russianBase(t.w) : null;
      if (i > 0 && ws[i - 1].joined && firstName(ws[i - 1]) && (fit(t) || weakFit(t))) {
        const lemma = base || (weakFit(t) ? t.w : pairLemma(t.w, ws[i - 1].w));
        if (lemma) note(lemma, d, true, true);
      } else if (!t.start && base && SHAPE.test(base)) note(base, d, false, t.w === base || t.w === `${base}ым`);
    }
  });
  const surnames = [];
  for (const [lemma, x] of lemmas) {
    const pairOk = x.pair.size >= 1;
    // By shape alone: two documents, and the man's nominative or
    // instrumental among the forms seen (батькивщина, таормина are no
    // surnames in -ин).
    const shapeOk = x.own && x.docs.size >= 2;
    if (!pairOk && !shapeOk) continue;
    const forms = surnameForms(lemma).filter((f, i) => i === 0 || !known(f));
    surnames.push({ lemma, forms, docs: x.docs.size, how: pairOk ? 'pair' : 'shape' });
  }
  surnames.sort((a, b) => (a.lemma < b.lemma ? -1 : 1));

  // First names: a capitalised unknown word right before a surname.
  const isSurname = new Set();
  for (const s of surnames) isSurname.add(s.lemma);
  const surnameWord = (w) => isSurname.has(w) || (facts.surnameNominative(w) && !(flags(w) & (OTHER | NAME)));
  const names = new Map(); // word -> { docs, last, woman, man }
  texts.forEach((ws, d) => {
    for (let i = 0; i + 1 < ws.length; i++) {
      const t = ws[i];
      const u = ws[i + 1];
      // The surname in the nominative, so that the first name is too; no
      // adjective (чипированный маском).
      if (!t.joined || !fit(t) || !u.cap || !surnameWord(u.w) || russianBase(t.w) || /(ый|ий|ой|ая|ое|ые|ие)$/.test(t.w)) continue;
      let x = names.get(t.w);
      if (!x) names.set(t.w, (x = { docs: new Set(), last: new Set(), woman: 0, man: 0 }));
      x.docs.add(d);
      x.last.add(u.w);
      if (/(ова|ева|ина|ына|ская|цкая)$/.test(u.w)) x.woman++;
      else if (/(ов|ев|ин|ын|ский|цкий)$/.test(u.w)) x.man++;
    }
  });
  const firstNames = [];
  for (const [w, x] of [...names].sort((a, b) => (a[0] < b[0] ? -1 : 1))) {
    if (x.docs.size < 2 && x.last.size < 2) continue;
    const woman = x.woman > x.man || (x.woman === x.man && /[ая]$/.test(w));
    // A woman's name in a consonant does not decline.
    const decl = woman && !/[ая]$/.test(w) ? [] : declension(w) || [];
    const forms = [w, ...decl.filter((f) => !known(f))];
    firstNames.push({ lemma: w, forms: [...new Set(forms)], woman, docs: x.docs.size });
  }
  return { surnames, firstNames };
}

module.exports = { mineNames, NameFacts, declension, surnameForms, russianBase };

// The mined names as lexeme lines of the forms text ("lemma form form ...",
// the forms after the lemma sorted), sorted and without repeats.
function lexemeLines({ surnames, firstNames }) {
  const lines = new Set();
  for (const x of [...surnames, ...firstNames]) {
    const rest = [...new Set(x.forms)].filter((f) => f !== x.lemma).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    lines.add([x.lemma, ...rest].join(' '));
  }
  return [...lines].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

module.exports.lexemeLines = lexemeLines;
