'use strict';
// The keyword schema: one line per key, "key field field ...". A key is a word
// form or a phrase of up to five forms joined with "_"; the service finds it
// by trying every word of a phrase as written and as each of its lemmas from
// the forms dictionary, so every key here is written over lemmas (южный_корея)
// and matches all inflections of the phrase. Fields: "+form" a keyword as the
// reader writes it (южная_корея), "=label" a label, "!" the slang mark.
//
// What goes in, in order of precedence when two sources give one key (the
// entry keeps the keyword form and entity label of the strongest source; name
// labels and the slang mark are added to whatever wins):
//   1. countries: i18n-iso-countries, the gazetteer's country names and our
//      list of short forms and abbreviations (lists/countries.txt), "=страна";
//   2. well-known people (lists/people.txt), "=лицо": the full name, the name
//      with patronymic and the bare surname all give the one canonical name;
//   3. organisations of our list (lists/organisations-schema.txt), "=орг", in
//      Cyrillic and Latin script with their abbreviations;
//   4. places: every gazetteer name with "=гео" and the gazetteer's name as the
//      keyword form, and our list of places the gazetteer lacks
//      (lists/places.txt);
//   4.5 people named in the corpora whom the generic keys cannot find
//      (lib/mine-people.js), "=лицо", full names only;
//   5. the dictionary's organisation lexemes (Orgn), "=орг";
//   6. keywords: common nouns and adjective-noun terms picked by document
//      frequency over the shared corpora (held-out articles excluded).
// Name parts (=имя, =имяж, =фамилия, =отчество and their kinds, see below)
// carry no keyword form; the generic keys "=имя_=фамилия" and the like turn a
// run of name parts into one person, written as a reader writes it.
//
// Ambiguous words (the rule the reader of news expects):
//   - a name part or a common noun beats a small place of the same spelling:
//     a single-word place keeps "=гео" only when it is a country, a capital, a
//     region or a town of at least 100,000 people, or when the dictionary has
//     no other reading of the word (мир, бор, владимир are not places; орел,
//     тверь are);
//   - a first name, surname or patronymic beats a place too, unless the place
//     is a capital, a region or a city of at least 400,000 people (киров,
//     вашингтон are places; владимир, королев, пушкин are name parts);
//   - a place that passes keeps the place name as its keyword form;
//   - a well-known person's bare surname names him only when the corpora write
//     the word with a capital at least five times as often as in lower case
//     or the dictionary knows it only as a name (трамп, путин name people;
//     долина, маска, адвокат stay common nouns);
//   - a spelling that is a woman's name and a man's genitive (александра,
//     евгения) is read as the more frequent name in the corpora, the man's
//     nominative counting for him (so mostly the man's genitive).
const fs = require('fs');
const path = require('path');
const { tokenize } = require('./corpus');
const { minePeople } = require('./mine-people');
const { declension } = require('./mine-names');
const { settleCollisions, lostPlaces } = require('./collisions');
const { fold, byCodeUnits } = require('./util');

const LISTS = path.join(__dirname, '..', 'lists');
const PRIORITY = { country: 1, person: 2, org: 3, place: 4, minedPerson: 4.5, dictOrg: 5, keyword: 6 };
const BIG_TOWN = 100000;
const BIG_CITY = 400000;
// A name must occur in this many documents to count as a person.
const MINED_PERSON_DOCS = 1;

function readList(name) {
  return fs.readFileSync(path.join(LISTS, name), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);
}

const norm = (s) => fold(s.toLowerCase()).replace(/[’`]/g, "'");

// ---------------------------------------------------------------- dictionary

// Form -> lemmas (the forms text, in the order the service reads them).
function formsIndex(formsText) {
  const index = new Map();
  for (const line of formsText.split('\n')) {
    if (!line) continue;
    const f = line.split(' ');
    const lemma = f[0];
    for (const form of f) {
      const cur = index.get(form);
      if (!cur) index.set(form, [lemma]);
      else if (!cur.includes(lemma)) cur.push(lemma);
    }
  }
  return index;
}

const F = { NOUN: 1, NAME: 2, SURN: 4, PATR: 8, GEOX: 16, ORGN: 32, SLNG: 64, OTHER: 128, ADJF: 256, PRON: 512, NAMEF: 1024, NAMEM: 2048 };

// Lemma flags from the dictionary's tags, and the readings (lemma, flags) of
// the forms that occur in the corpora.
function dictionaryInfo(eachEntry, corpusForms) {
  const lemmaFlags = new Map();
  const readings = new Map();
  const patronymics = new Set();
  const femalePatronymics = new Set();
  // The feminine nominative of surnames whose lemma is the masculine form
  // (иванова of иванов, ковальская of ковальский), and the forms of first
  // names by gender (александра is a woman's name and a form of александр).
  const femaleSurnames = new Map();
  const nameForms = new Map();
  const setFlag = (lemma, bit) => lemmaFlags.set(lemma, (lemmaFlags.get(lemma) || 0) | bit);
  // Lemmas with a reading the dictionary does not call slang: «что» has a
  // slang variant, and a text is not slang for containing it.
  const plainLemmas = new Set();
  eachEntry((form, normal, tag) => {
    const f = fold(form);
    let n = fold(normal);
    const pos = tag.split(/[ ,]/)[0];
    const g = new Set(tag.split(/[ ,]/));
    let bits = 0;
    if (g.has('Patr')) {
      bits = F.PATR;
      if (g.has('sing') && g.has('nomn')) (g.has('femn') ? femalePatronymics : patronymics).add(f);
      n = null;
    } else if (pos === 'NOUN') {
      if (g.has('Name')) {
        bits |= F.NAME;
        const fem = g.has('femn') || g.has('Ms-f');
        const masc = g.has('masc') || g.has('Ms-f');
        if (fem) bits |= F.NAMEF;
        if (masc) bits |= F.NAMEM;
        let x = nameForms.get(f);
        if (!x) nameForms.set(f, (x = []));
        const nf = fold(normal);
        if (!x.some((y) => y[0] === nf && y[1] === fem)) x.push([nf, fem]);
      }
      if (g.has('Surn')) {
        bits |= F.SURN;
        if (g.has('femn') && g.has('sing') && g.has('nomn') && f !== fold(normal)) femaleSurnames.set(f, fold(normal));
      }
      if (g.has('Geox')) bits |= F.GEOX;
      if (g.has('Orgn')) bits |= F.ORGN;
      if (!bits) bits = F.NOUN;
    } else if (pos === 'ADJF' && !g.has('Apro') && !g.has('Anum')) bits = F.ADJF;
    else if (pos === 'NPRO' || g.has('Apro')) bits = F.PRON;
    else bits = F.OTHER;
    if (g.has('Slng')) bits |= F.SLNG;
    else if (n) plainLemmas.add(n);
    if (n) setFlag(n, bits);
    if (corpusForms.has(f)) {
      let r = readings.get(f);
      if (!r) readings.set(f, (r = []));
      const lemma = n || f;
      const same = r.find((x) => x[0] === lemma);
      if (same) same[1] |= bits; else r.push([lemma, bits]);
    }
  });
  return { lemmaFlags, readings, patronymics, femalePatronymics, femaleSurnames, nameForms, plainLemmas };
}

// While the lists are edited, LEXORA_SCHEMA_CACHE=file keeps the dictionary
// pass (a minute) between runs; the cache is never used by the normal build.
function cached(make) {
  const file = process.env.LEXORA_SCHEMA_CACHE;
  if (file && fs.existsSync(file)) {
    const j = JSON.parse(fs.readFileSync(file, 'utf8'));
    return {
      lemmaFlags: new Map(j.lemmaFlags), readings: new Map(j.readings), patronymics: new Set(j.patronymics),
      femalePatronymics: new Set(j.femalePatronymics), femaleSurnames: new Map(j.femaleSurnames), nameForms: new Map(j.nameForms),
      plainLemmas: new Set(j.plainLemmas || []),
    };
  }
  const r = make();
  if (file) {
    fs.writeFileSync(file, JSON.stringify({
      lemmaFlags: [...r.lemmaFlags], readings: [...r.readings], patronymics: [...r.patronymics],
      femalePatronymics: [...r.femalePatronymics], femaleSurnames: [...r.femaleSurnames], nameForms: [...r.nameForms],
      plainLemmas: [...r.plainLemmas],
    }));
  }
  return r;
}

// ---------------------------------------------------------------- keys

// The key of a name: each word as its lemma (the word itself when it is a
// lemma or unknown to the dictionary), joined with "_". Null when the name
// does not make one to five word tokens.
function makeKeyer(index) {
  const lemmaOf = (w) => {
    const l = index.get(w);
    if (!l || l.includes(w)) return w;
    return l[0];
  };
  return (name) => {
    const toks = tokenize(name);
    if (!toks.length || toks.length > 5) return null;
    if (toks.some((t) => !/^[\p{L}\p{Nd}]/u.test(t))) return null;
    return { key: toks.map(lemmaOf).join('_'), form: toks.join('_') };
  };
}

// A name word the forms dictionary does not know is presented to the keyword
// search only as written, so its case forms are keys of their own
// (declension() of lib/mine-names.js gives them by the word's ending).

// The case forms of a name key whose words the dictionary does not know, each
// case for all such words at once (хадарина, дилмы_русеф, гарри_кейна).
function inflectedKeys(key, index, unknown = null) {
  const words = key.split('_');
  const decl = words.map((w, i) => declension(w, unknown && unknown[i] ? null : index));
  if (decl.every((d) => !d)) return [];
  const out = new Set();
  for (let c = 0; c < 5; c++) out.add(words.map((w, i) => (decl[i] ? decl[i][c] : w)).join('_'));
  out.delete(key);
  return [...out];
}

class Entries {
  constructor() { this.map = new Map(); this.conflicts = []; }

  // Offers one reading of a key. The reading with the strongest source keeps
  // the keyword form and the entity label; name labels and "!" are merged.
  offer(key, { form = null, label = null, source, extra = [], slang = false }) {
    let e = this.map.get(key);
    if (!e) this.map.set(key, (e = { key, form: null, label: null, source: null, extra: new Set(), slang: false }));
    for (const x of extra) e.extra.add(x);
    if (slang) e.slang = true;
    if (form === null && label === null) return;
    if (e.source === null || PRIORITY[source] < PRIORITY[e.source]) {
      if (e.source !== null && e.form !== form) this.conflicts.push(`${key}: ${source} +${form} over ${e.source} +${e.form}`);
      Object.assign(e, { form, label, source });
    } else if (e.form !== form) {
      this.conflicts.push(`${key}: ${e.source} +${e.form} over ${source} +${form}`);
    }
  }

  lines() {
    const out = [];
    for (const e of this.map.values()) {
      const f = [e.key];
      if (e.form) f.push(`+${e.form}`);
      if (e.label) f.push(e.label);
      for (const x of [...e.extra].sort(byCodeUnits)) f.push(x);
      if (e.slang) f.push('!');
      out.push(f.join(' '));
    }
    return out.sort(byCodeUnits);
  }
}

// ---------------------------------------------------------------- sources

function countries(keyer) {
  const out = []; // [name, canonical]
  const iso = require('i18n-iso-countries/langs/ru.json').countries;
  const mo = require('./mo').readMo('/usr/share/locale/ru/LC_MESSAGES/geonames.mo');
  const canonical = new Map();
  const excluded = new Set();
  for (const line of readList('countries.txt')) {
    if (line.startsWith('-')) { excluded.add(norm(line.slice(1).trim())); continue; }
    // "Canonical | variant | variant": the canonical name first.
    const names = line.split('|').map((s) => s.trim()).filter(Boolean);
    const code = /^[A-Z]{2}$/.test(names[0]) ? names.shift() : null;
    const canon = names[0];
    if (code) canonical.set(code, canon);
    for (const n of names) out.push([n, canon]);
  }
  for (const [code, v] of Object.entries(iso)) {
    const variants = [];
    for (const s of Array.isArray(v) ? v : [v]) {
      const m = /^(.*?)\s*\((.*)\)$/.exec(s);
      if (m) variants.push(m[1], m[2]); else variants.push(s);
    }
    if (mo.has(code)) variants.push(mo.get(code));
    const canon = canonical.get(code) || (mo.has(code) ? mo.get(code) : variants[variants.length - 1]);
    for (const n of variants) out.push([n, canon]);
  }
  return out.filter(([n, c]) => !excluded.has(norm(n)) && keyer(norm(c)))
    .map(([n, c]) => ({ name: n, canon: keyer(norm(c)).form }));
}

// people.txt: "Canonical Name | alias | alias". The bare surname (last word of
// the canonical name) is an alias too unless the line begins with "~".
function people() {
  const out = [];
  for (let line of readList('people.txt')) {
    const noSurname = line.startsWith('~');
    if (noSurname) line = line.slice(1);
    const names = line.split('|').map((s) => s.trim()).filter(Boolean);
    const canon = names[0];
    const aliases = new Set(names);
    out.push({ canon, aliases: [...aliases], surname: noSurname ? null : canon.split(/\s+/).pop() });
  }
  return out;
}

function aliasList(file) {
  return readList(file).map((line) => {
    const names = line.split('|').map((s) => s.trim()).filter(Boolean);
    return { canon: names[0], aliases: names };
  });
}

// ---------------------------------------------------------------- keywords

// Document frequency of common-noun lemmas and adjective-noun terms.
function countKeywords(docs, readings, lemmaFlags) {
  const nounDf = new Map();
  const nounDfAll = new Map(); // documents with any occurrence, clear or not
  const nounSeen = new Map(); // lemma -> [occurrences, unambiguous occurrences]
  const termDf = new Map();
  const termSurface = new Map(); // term -> Map(surface -> count)
  const inc = (m, k, by = 1) => m.set(k, (m.get(k) || 0) + by);
  const nounsOf = (t) => (readings.get(t) || []).filter((r) => r[1] & F.NOUN).map((r) => r[0]);
  const adjOf = (t) => {
    const r = readings.get(t) || [];
    const a = r.find((x) => x[1] & F.ADJF);
    return a ? a[0] : null;
  };
  for (const toks of docs) {
    const nouns = new Set();
    const nounsAll = new Set();
    const terms = new Set();
    for (let i = 0; i < toks.length; i++) {
      const t = toks[i];
      const r = readings.get(t);
      if (!r) continue;
      // An occurrence is clear when the token has no other reading: another
      // part of speech (стали: сталь or стать; при: пря or при) or another
      // lemma (германии: германия or германий; путина: путин or путина),
      // which would make two keys disagree at run time. Only clear
      // occurrences count.
      const clear = r.length === 1 && (r[0][1] & (F.OTHER | F.ADJF | F.PRON)) === 0;
      for (const n of nounsOf(t)) {
        if (clear) nouns.add(n);
        // A letter or two is an abbreviation of many words (к, р).
        if (t.length > 2) nounsAll.add(n);
        const s = nounSeen.get(n) || [0, 0];
        s[0]++;
        if (clear) s[1]++;
        nounSeen.set(n, s);
      }
      if (i + 1 < toks.length) {
        const a = adjOf(t);
        const ns = a ? nounsOf(toks[i + 1]) : [];
        if (a && ns.length === 1) {
          const term = `${a}_${ns[0]}`;
          terms.add(term);
          let m = termSurface.get(term);
          if (!m) termSurface.set(term, (m = new Map()));
          if (toks[i + 1] === ns[0]) inc(m, `${t}_${toks[i + 1]}`);
        }
      }
    }
    for (const n of nouns) inc(nounDf, n);
    for (const n of nounsAll) inc(nounDfAll, n);
    for (const x of terms) inc(termDf, x);
  }
  return { nounDf, nounDfAll, nounSeen, termDf, termSurface };
}

// ---------------------------------------------------------------- build

// names: the mined surnames and first names (lib/mine-names.js) whose
// lexeme lines the forms text holds besides the dictionary's; every other
// source is read against the dictionary's lines alone.
// Nouns a reader writes in the plural (stop-nouns.txt, "*выборы"): noun ->
// the lemma whose key reports it. A plural with a lexeme of its own takes its
// forms out of a singular lexeme that holds the plural (выборах is of выборы,
// not of выбор: two keys of one word that disagree would give nothing); one
// without (деньги, a form of деньга) is reported by the singular's key.
function pluralNouns(formsText, plurals) {
  const lines = formsText.split('\n');
  const own = new Map(); // plural -> its lexeme's forms
  for (const l of lines) {
    const f = l.split(' ');
    if (plurals.has(f[0])) own.set(f[0], new Set(f));
  }
  const keyOf = new Map(); // lemma -> plural it is reported as
  const out = lines.map((l) => {
    const f = l.split(' ');
    const p = f.slice(1).find((w) => plurals.has(w) && w !== f[0]);
    if (!p) return l;
    if (!own.has(p)) {
      if (!keyOf.has(f[0])) keyOf.set(f[0], p);
      return l;
    }
    const gone = own.get(p);
    return [f[0], ...f.slice(1).filter((w) => !gone.has(w))].join(' ');
  });
  for (const p of own.keys()) keyOf.set(p, p);
  return { formsText: out.join('\n'), keyOf };
}

// The forms text without the forms of one or two letters of the given
// lemmas (р of рубль): such a form would make every bare letter the noun.
function withoutShortForms(formsText, lemmas) {
  return formsText.split('\n').map((l) => {
    const f = l.split(' ');
    return lemmas.has(f[0]) ? [f[0], ...f.slice(1).filter((w) => w.length > 2)].join(' ') : l;
  }).join('\n');
}

function buildSchema({ formsText: dictionaryForms, geo, docs, eachEntry, names = { surnames: [], firstNames: [], lines: [] }, log = () => {} }) {
  // stop-nouns.txt: nouns that say nothing about a text; a line "+noun" keeps
  // a noun that the ambiguity and short-form tests would drop, "*noun" keeps
  // a noun in the plural (pluralNouns).
  const stopLines = readList('stop-nouns.txt').flatMap((l) => l.split(/\s+/)).map(norm);
  const stop = new Set(stopLines.filter((l) => !/^[+*]/.test(l)));
  const keep = new Set(stopLines.filter((l) => l.startsWith('+')).map((l) => l.slice(1)));
  const plural = pluralNouns(withoutShortForms(dictionaryForms, keep), new Set(stopLines.filter((l) => l.startsWith('*')).map((l) => l.slice(1))));
  for (const n of plural.keyOf.keys()) keep.add(n);
  const allForms = plural.formsText;
  const lexemes = new Set(names.lines);
  const formLines = allForms.split('\n');
  const present = new Set(formLines.filter((l) => lexemes.has(l)));
  const absent = names.lines.filter((l) => !present.has(l));
  if (absent.length) throw new Error(`forms.gz lacks ${absent.length} mined name lexemes (first: ${absent[0]}): rebuild the forms step`);
  const formsText = formLines.filter((l) => !lexemes.has(l)).join('\n');
  const index = formsIndex(formsText);
  const keyer = makeKeyer(index);
  const tokenDocs = docs.map((d) => tokenize(d));
  const corpusForms = new Set();
  for (const toks of tokenDocs) for (const t of toks) corpusForms.add(t);
  const { lemmaFlags, readings, patronymics, femalePatronymics, femaleSurnames, nameForms } = cached(() => dictionaryInfo(eachEntry, corpusForms));
  log(`schema: dictionary info for ${lemmaFlags.size} lemmas, ${readings.size} corpus forms`);
  const flagsOf = (w) => lemmaFlags.get(w) || 0;
  // How often each word is written with a capital and in lower case.
  const caseCount = new Map();
  for (const d of docs) {
    for (const m of d.matchAll(/[\p{L}]+/gu)) {
      const w = fold(m[0].toLowerCase());
      let c = caseCount.get(w);
      if (!c) caseCount.set(w, (c = [0, 0]));
      c[m[0][0] === m[0][0].toLowerCase() ? 1 : 0]++;
    }
  }
  // A word the dictionary knows with another reading than a name's is a
  // common word unless the corpora write it with a capital at least five
  // times as often as in lower case (трамп, путин are names; долина is not).
  const commonWord = (w) => {
    const ls = index.get(w);
    if (!ls || ls.every((l) => (flagsOf(l) & (F.SURN | F.NAME)) && !(flagsOf(l) & ~(F.SURN | F.NAME | F.NAMEF | F.NAMEM)))) return false;
    const c = caseCount.get(w) || [0, 0];
    return !(c[0] >= 2 && c[1] * 5 <= c[0]);
  };
  // Capitalised pairs that are no person (lists/stop-people.txt).
  const stopNames = new Set(readList('stop-people.txt').map(norm));

  const kw = countKeywords(tokenDocs, readings, lemmaFlags);
  const E = new Entries();
  const stats = {};
  const count = (k) => { stats[k] = (stats[k] || 0) + 1; };

  // Countries.
  for (const c of countries(keyer)) {
    const k = keyer(norm(c.name));
    if (!k) continue;
    E.offer(k.key, { form: c.canon, label: '=страна', source: 'country' });
  }

  const tokenCount = new Map();
  for (const toks of tokenDocs) for (const t of toks) tokenCount.set(t, (tokenCount.get(t) || 0) + 1);
  const lexemeForms = new Map();
  for (const line of formsText.split('\n')) {
    const f = line.split(' ');
    if (!f[0] || !(flagsOf(f[0]) & F.NAME)) continue;
    let x = lexemeForms.get(f[0]);
    if (!x) lexemeForms.set(f[0], (x = new Set()));
    for (const w of f) x.add(w);
  }
  const womanNameWins = (lemma) => {
    const others = (nameForms.get(lemma) || []).filter(([l]) => l !== lemma).map(([l]) => l);
    if (!others.length) return true;
    const own = lexemeForms.get(lemma) || new Set();
    const other = new Set(others.flatMap((m) => [...(lexemeForms.get(m) || [])]));
    let a = 0;
    let b = 0;
    for (const w of own) if (!other.has(w)) a += tokenCount.get(w) || 0;
    for (const w of other) if (!own.has(w)) b += tokenCount.get(w) || 0;
    // The other name's own nominative counts for it: евгений is a form of
    // евгения too, but hardly ever read so.
    for (const m of others) if (own.has(m)) b += tokenCount.get(m) || 0;
    count(a > b ? 'womanNameKept' : 'womanNameDropped');
    return a > b;
  };
  // The other way round: a man's name that shares forms with a woman's name
  // that the corpora use more (юлий and юлия share юлии) is no name part, or
  // юлии ивановой would be read as the man's.
  const unique = (a, b) => {
    let n = 0;
    for (const w of a) if (!b.has(w)) n += tokenCount.get(w) || 0;
    return n;
  };
  const manNameWins = (lemma) => {
    const own = lexemeForms.get(lemma) || new Set();
    const women = new Set();
    for (const w of own) for (const [l, fem] of nameForms.get(w) || []) if (fem && l !== lemma && !(flagsOf(l) & F.NAMEM)) women.add(l);
    for (const l of women) {
      const other = lexemeForms.get(l) || new Set();
      // The man's nominative counts for him (евгений is a plural form of
      // евгения as well, hardly ever read so); the woman's does not, being
      // the man's genitive as often as not.
      const mine = unique(own, other) + (other.has(lemma) ? tokenCount.get(lemma) || 0 : 0);
      const hers = unique(other, own);
      if (hers > mine) { count('manNameDropped'); return false; }
    }
    return true;
  };
  const surnameLabel = (lemma) => {
    if (/(ов|ев|ин|ын)$/.test(lemma)) return '=фамилия';
    if (/(ий|ый|ой)$/.test(lemma)) return '=фамилияп';
    return '=фамилияс';
  };
  // The name label of a first name, or null.
  const nameLabel = (lemma) => {
    const fl = flagsOf(lemma);
    if (lemma.length <= 2 && (fl & (F.OTHER | F.NOUN | F.ADJF | F.PRON))) return null;
    if (fl & F.NAMEM) return manNameWins(lemma) ? '=имя' : null;
    if ((fl & F.NAMEF) && womanNameWins(lemma)) return '=имяж';
    return null;
  };
  const nameLexemes = new Map();
  for (const line of formsText.split('\n')) {
    const f = line.split(' ');
    if (!f[0] || !(flagsOf(f[0]) & (F.NAME | F.SURN))) continue;
    let x = nameLexemes.get(f[0]);
    if (!x) nameLexemes.set(f[0], (x = new Set()));
    for (const w of f) x.add(w);
  }
  // Well-known people. A word of a name is keyed by its lemma only when the
  // dictionary files it under a name lexeme of the same kind (ивановой ->
  // иванов); a surname that the dictionary knows only as a form of something
  // else (нурмагомедов, a form of the first name нурмагомед; болта) is keyed
  // as written, with its case forms.
  const personKeyer = (name) => {
    const toks = tokenize(name);
    if (!toks.length || toks.length > 5 || toks.some((t) => !/^[\p{L}\p{Nd}]/u.test(t))) return null;
    const unknown = [];
    const words = toks.map((w, i) => {
      const ls = index.get(w);
      if (!ls || ls.includes(w)) return w;
      const want = i === toks.length - 1 && toks.length > 1 ? F.SURN : F.NAME | F.SURN;
      const l = ls.find((x) => flagsOf(x) & want);
      if (l) return l;
      unknown[i] = true;
      return w;
    });
    return { key: words.join('_'), form: toks.join('_'), unknown };
  };
  const personKeys = new Set();
  const bareSurnames = new Map(); // key -> the surname as written
  for (const p of people()) {
    const canon = personKeyer(norm(p.canon)).form;
    // The bare surname, unless it is not its own lemma (a woman's surname,
    // никитина, is filed under the man's, никитин, who is someone else), is
    // shorter than three letters, or is a word that the corpora mostly write
    // in lower case (долина, маска, адвокат: a common noun first).
    const bare = p.surname && personKeyer(norm(p.surname));
    const bareOk = bare && bare.key === bare.form && bare.key.length >= 3 && !commonWord(bare.key);
    const aliases = bareOk ? [...p.aliases, p.surname] : p.aliases;
    if (bareOk) for (const key of [bare.key, ...inflectedKeys(bare.key, index, bare.unknown)]) bareSurnames.set(key, bare.form);
    for (const a of aliases) {
      const k = personKeyer(norm(a));
      if (!k) continue;
      // The search tries a word as written before its lemma, so a written
      // form of the first name that is itself labelled as a name (ангеле,
      // евгения) would let a generic key stand before this one is seen: such
      // forms get the person's key too.
      const words = k.key.split('_');
      const firstForms = words.length > 1 && !k.unknown[0]
        ? [...(nameLexemes.get(words[0]) || [])].filter((w) => w !== words[0] && (flagsOf(w) & F.NAME))
        : [];
      const variants = firstForms.map((w) => [w, ...words.slice(1)].join('_'));
      for (const key of [k.key, ...inflectedKeys(k.key, index, k.unknown), ...variants]) {
        personKeys.add(key);
        E.offer(key, { form: canon, label: '=лицо', source: 'person' });
      }
    }
  }

  // People named in the corpora whom the generic keys cannot find (a word of
  // the name unknown to the dictionary): the full name in all its case forms,
  // never the bare surname (a shared surname would name the wrong person).
  const nameOnly = F.NAME | F.SURN | F.NAMEF | F.NAMEM | F.SLNG;
  const mined = minePeople(docs, {
    isName: (w) => lemmaFlags.has(w) && nameLabel(w) !== null,
    womanName: (w) => lemmaFlags.has(w) && nameLabel(w) === '=имяж',
    lemmaOfName: (w) => ((index.get(w) || []).find((l) => flagsOf(l) & F.NAMEM) || w),
    known: (w) => index.has(w),
    surname: (w) => index.get(w).every((l) => (flagsOf(l) & F.SURN) && !(flagsOf(l) & ~nameOnly)),
    formsOf: (w) => (nameLexemes.has(w) ? [...nameLexemes.get(w)] : [w, ...(declension(w, index) || [])]),
    minDocs: MINED_PERSON_DOCS,
  });
  const minedLines = [];
  for (const [first, last, df] of mined) {
    const k = keyer(`${first} ${last}`);
    if (!k || personKeys.has(k.key) || stopNames.has(`${first} ${last}`)) continue;
    for (const key of [k.key, ...inflectedKeys(k.key, index)]) E.offer(key, { form: k.form, label: '=лицо', source: 'minedPerson' });
    minedLines.push(`${first} ${last}\t${df}`);
    count('minedPeople');
  }

  // Organisations of our list. A name written between «» there is the
  // organisation only in quotes («Уфа», «Арсенал»: the club; Уфа, арсенал:
  // the city, the word): its keys are the quote, the name's words and the
  // closing quote, as the tokenizer splits them («_уфа_», "_уфа_"), and being
  // longer they win over the city's own key.
  const quoted = (s) => /^«.+»$/.test(s);
  const unquote = (s) => (quoted(s) ? s.slice(1, -1).trim() : s);
  for (const o of aliasList('organisations-schema.txt')) {
    const canon = keyer(norm(unquote(o.canon))).form;
    for (const a of o.aliases) {
      const q = quoted(a);
      let k = keyer(norm(unquote(a)));
      if (!k || (q && k.key.split('_').length > 3)) continue;
      // An abbreviation is a key as written: the dictionary files some of
      // them under a word (мок under мокнуть, ср under сравнить), whose every
      // form would name the organisation. When that word is a noun (пасе
      // under пас, иг under иго), the noun names the organisation too: the
      // search tries the lemma after the written form, and two disagreeing
      // readings would give nothing (the abbreviation is the more frequent).
      let forms = [];
      if (/^[A-ZА-ЯЁ0-9+-]+$/.test(unquote(a))) {
        if (k.key !== k.form && (flagsOf(k.key) & F.NOUN)) forms = [k.key];
        k = { key: k.form, form: k.form };
      } else if (q || k.key.length >= 6) {
        // A long name the dictionary does not know gets its case forms
        // (европарламента, «амкара»); abbreviations do not decline.
        forms = inflectedKeys(k.key, index);
      }
      for (const key of [k.key, ...forms]) {
        for (const kk of q ? [`«_${key}_»`, `"_${key}_"`] : [key]) E.offer(kk, { form: canon, label: '=орг', source: 'org' });
      }
    }
  }

  // Places: the gazetteer, then our list. A single-word place that shares its
  // spelling with another reading in the dictionary (a common noun, a name
  // part, a verb form) is kept only when it is significant.
  // The forms of single-word places in the dictionary: a small place one of
  // whose forms is a pronoun's (котором: котор and который) is no place here.
  const placeForms = new Map();
  // Single-word places with a Russian surname's shape (харьков, киров; a
  // vowel before the ending: псков is none).
  const placeSurnames = new Set();
  for (const line of formsText.split('\n')) {
    const f = line.split(' ');
    if (f[0] && geo.info.has(f[0]) && (flagsOf(f[0]) & F.GEOX)) placeForms.set(f[0], f);
  }
  for (const [name, info] of geo.info) {
    if (info.rank === 3) continue; // countries are above
    const k = keyer(name.replace(/_/g, ' '));
    if (!k) { count('placeUnkeyable'); continue; }
    if (!k.key.includes('_')) {
      // The dictionary must know the word as a place as well (орел, вена);
      // a word it knows only otherwise (ним, тема, сила) is no place here,
      // however large the town.
      const readingsOfName = index.get(name) || [];
      const other = readingsOfName.some((l) => (flagsOf(l) & ~(F.GEOX | F.SLNG)) !== 0) ||
        patronymics.has(name);
      const known = readingsOfName.some((l) => flagsOf(l) & F.GEOX);
      const significant = info.rank >= 1 || info.pop >= BIG_TOWN;
      if (other && (!significant || !known)) { count('placeDroppedAmbiguous'); continue; }
      // A common noun that news uses often (тур, кампания) is not read as a
      // foreign town.
      const nounUse = Math.max(0, ...readingsOfName.map((l) => (kw.nounSeen.get(l) || [0])[0]));
      if (other && info.rank < 2 && info.cc !== 'RU' && nounUse >= 20) { count('placeDroppedFrequentNoun'); continue; }
      const pronounForm = (placeForms.get(name) || []).some((x) => (index.get(x) || []).some((l) => l !== name && (flagsOf(l) & F.PRON)));
      if (pronounForm && info.rank < 2 && info.pop < BIG_TOWN) { count('placeDroppedPronounForm'); continue; }
      // A name of one or two letters (оф) is a place only when it matters.
      if (name.length <= 2 && info.rank < 1 && info.pop < BIG_TOWN) { count('placeDroppedShort'); continue; }
      const namePart = readingsOfName.some((l) => flagsOf(l) & (F.NAME | F.SURN)) || patronymics.has(name);
      if (namePart && info.rank < 1 && info.pop < BIG_CITY) { count('placeDroppedName'); continue; }
    }
    E.offer(k.key, { form: name, label: '=гео', source: 'place' });
    if (/^[а-я]*[аеиоуыэюя][а-я]*(ов|ев|ин|ын)$/.test(k.key)) placeSurnames.add(k.key);
    count('places');
  }
  for (const p of aliasList('places.txt')) {
    const canon = keyer(norm(p.canon)).form;
    for (const a of p.aliases) {
      const k = keyer(norm(a));
      // A name the dictionary does not know gets its case forms (пхенчхане).
      if (k) for (const key of [k.key, ...inflectedKeys(k.key, index)]) E.offer(key, { form: canon, label: '=гео', source: 'place' });
    }
  }

  // Name parts: labels only. A well-known surname keeps its person's keyword
  // and gets no surname label, so that a generic name key never turns it into
  // the well-known person's full name. The labels carry what the generic keys
  // need to write a woman's name as a reader does: the dictionary files a
  // woman's surname under the man's lemma (ивановой -> иванов), so
  //   =имя / =имяж            a man's / a woman's first name;
  //   =отчество / =отчествож  a man's / a woman's patronymic;
  //   =фамилия                a surname whose woman's form adds "а" (иванов,
  //                           ильин): "=имяж_=фамилия" writes "$1_$2а";
  //   =фамилияп               an adjectival surname (ковальский, толстой),
  //                           whose woman's nominative is a key of its own
  //                           with =фамилияж (ковальская);
  //   =фамилияс               any other surname, the same for both (шевчук).
  // A woman's name that is also a form of a man's name (александра,
  // евгения, дмитрия) keeps its own reading only when its own forms are at
  // least as frequent in the corpora as the man's; otherwise it is no name
  // part and the search falls through to the man's name (александра
  // третьякова -> александр третьяков). Every word is searched as written
  // first, so a label on the word itself wins over the lemma's.
  for (const [lemma, fl] of lemmaFlags) {
    if (!/^[а-я][а-я-]*$/.test(lemma)) continue;
    // A name of one or two letters that is also another word (ли) is none.
    const nl = (fl & F.NAME) ? nameLabel(lemma) : null;
    if (nl) E.offer(lemma, { source: 'keyword', extra: [nl] });
    if ((fl & F.SURN) && !personKeys.has(lemma)) E.offer(lemma, { source: 'keyword', extra: [surnameLabel(lemma)] });
  }
  for (const [form, lemma] of femaleSurnames) {
    if (!/^[а-я][а-я-]*$/.test(form) || surnameLabel(lemma) !== '=фамилияп' || personKeys.has(lemma)) continue;
    if (lemmaFlags.has(form) && (flagsOf(form) & (F.NAME | F.SURN))) continue;
    E.offer(form, { source: 'keyword', extra: ['=фамилияж'] });
    count('womanSurnames');
  }
  // Mined names (their lexemes are in the forms text): the surname label by
  // the lemma's kind, the woman's nominative of an adjectival surname with
  // =фамилияж, a first name with its gender's label.
  for (const x of names.surnames) {
    if (personKeys.has(x.lemma)) continue;
    E.offer(x.lemma, { source: 'keyword', extra: [surnameLabel(x.lemma)] });
    count('minedSurnames');
    const woman = /[сц]кий$/.test(x.lemma) ? `${x.lemma.slice(0, -2)}ая` : null;
    if (woman && x.forms.includes(woman) && !personKeys.has(woman)) E.offer(woman, { source: 'keyword', extra: ['=фамилияж'] });
  }
  for (const x of names.firstNames) {
    if (personKeys.has(x.lemma)) continue;
    E.offer(x.lemma, { source: 'keyword', extra: [x.woman ? '=имяж' : '=имя'] });
    count('minedFirstNames');
  }
  for (const p of patronymics) if (/^[а-я]+$/.test(p)) E.offer(p, { source: 'keyword', extra: ['=отчество'] });
  for (const p of femalePatronymics) if (/^[а-я]+$/.test(p)) E.offer(p, { source: 'keyword', extra: ['=отчествож'] });
  const generic = [
    ['=имя_=фамилия', '$1_$2'], ['=имя_=фамилияп', '$1_$2'], ['=имя_=фамилияс', '$1_$2'],
    ['=имяж_=фамилия', '$1_$2а'], ['=имяж_=фамилияж', '$1_$2'], ['=имяж_=фамилияс', '$1_$2'],
    ['=имя_=отчество_=фамилия', '$1_$2_$3'], ['=имя_=отчество_=фамилияп', '$1_$2_$3'],
    ['=имя_=отчество_=фамилияс', '$1_$2_$3'], ['=имяж_=отчествож_=фамилия', '$1_$2_$3а'],
    ['=имяж_=отчествож_=фамилияж', '$1_$2_$3'], ['=имяж_=отчествож_=фамилияс', '$1_$2_$3'],
    ['=фамилия_=имя_=отчество', '$2_$3_$1'], ['=фамилияп_=имя_=отчество', '$2_$3_$1'],
    ['=фамилияс_=имя_=отчество', '$2_$3_$1'], ['=фамилия_=имяж_=отчествож', '$2_$3_$1а'],
    ['=фамилияж_=имяж_=отчествож', '$2_$3_$1'], ['=фамилияс_=имяж_=отчествож', '$2_$3_$1'],
  ];
  for (const [key, form] of generic) E.offer(key, { form, label: '=лицо', source: 'person' });
  // A well-known person's bare surname has his keyword form and so cannot
  // stand in a generic key; namesakes get keys of their own over the surname
  // (=имя_герасимов -> "$1_герасимов", артур герасимов; the well-known
  // person's full name is a specific key and wins).
  for (const [key, surname] of bareSurnames) {
    const type = surnameLabel(surname);
    const woman = type === '=фамилия' ? `${surname}а` : type === '=фамилияп' ? null : surname;
    E.offer(`=имя_${key}`, { form: `$1_${surname}`, label: '=лицо', source: 'person' });
    E.offer(`=имя_=отчество_${key}`, { form: `$1_$2_${surname}`, label: '=лицо', source: 'person' });
    if (woman) {
      E.offer(`=имяж_${key}`, { form: `$1_${woman}`, label: '=лицо', source: 'person' });
      E.offer(`=имяж_=отчествож_${key}`, { form: `$1_$2_${woman}`, label: '=лицо', source: 'person' });
    }
    count('namesakeKeys');
  }
  // A town whose name has a Russian surname's shape is read as the town
  // alone, but as a man's surname after his first name (Сергей Харьков):
  // keys over the town's key, as for a well-known person's namesakes. A
  // woman's surname (Киева) is the town's genitive, and a woman's name is
  // often a common noun too (надежда Киева): no keys for women.
  // A town that the dictionary knows as a surname too (киров) has its
  // surname label already, and a second key would disagree with the generic
  // one.
  const minedSurnames = new Set(names.surnames.map((x) => x.lemma));
  for (const key of [...placeSurnames].sort(byCodeUnits)) {
    if (bareSurnames.has(key) || personKeys.has(key) || (flagsOf(key) & F.SURN) || minedSurnames.has(key)) continue;
    E.offer(`=имя_${key}`, { form: `$1_${key}`, label: '=лицо', source: 'person' });
    E.offer(`=имя_=отчество_${key}`, { form: `$1_$2_${key}`, label: '=лицо', source: 'person' });
    count('placeSurnameKeys');
  }
  // A woman's case form of a well-known man's surname (медведевой,
  // жириновской, the nominative жириновская) is filed under his lemma, and
  // would name him. Such a form gets an entry of its own with the woman's
  // surname as its keyword: the two readings disagree, and the search reports
  // neither (a namesake key or a well-known woman's own key still wins).
  for (const [key, surname] of bareSurnames) {
    if (key !== surname) continue;
    const type = surnameLabel(surname);
    let woman = null;
    let forms = [];
    if (type === '=фамилия') { woman = `${surname}а`; forms = [`${surname}ой`]; } else if (/(ий|ый)$/.test(surname)) {
      const stem = surname.slice(0, -2);
      woman = `${stem}ая`;
      forms = [`${stem}ая`, `${stem}ой`, `${stem}ую`];
    }
    for (const f of forms) {
      if (personKeys.has(f) || !(index.get(f) || []).includes(surname)) continue;
      E.offer(f, { form: woman, source: 'keyword' });
      count('womanFormsOfMen');
    }
  }

  // Organisations of the dictionary, unless the word has a common reading
  // or names a kind of thing (lists/stop-orgs.txt).
  const kinds = new Set(readList('stop-orgs.txt').flatMap((l) => l.split(/\s+/)).map(norm));
  for (const [lemma, fl] of lemmaFlags) {
    if ((fl & F.ORGN) && !(fl & (F.NOUN | F.OTHER | F.ADJF | F.NAME | F.SURN)) && /^[а-я][а-я-]*$/.test(lemma)) {
      E.offer(lemma, { form: lemma, label: kinds.has(lemma) ? null : '=орг', source: 'dictOrg' });
      count('dictOrgs');
    }
  }

  // Slang: our list of slang, argot and rude words (lists/slang.txt) and the
  // obscene lexicon, every form of theirs (the dictionary's own Slng mark
  // covers веб, комп, девайс). A form that the dictionary also files under an
  // ordinary word sets no mark: such a lemma is marked form by form, only
  // where the form is unambiguous.
  const bad = require('russian-bad-words');
  const badForms = new Set((bad.flatWords || []).map(norm).filter((w) => /^[а-я-]+$/.test(w)));
  const slangLemmas = readList('slang.txt').map(norm);
  const slangWords = new Set([...slangLemmas, ...badForms]);
  const formsOfLemma = new Map();
  for (const line of formsText.split('\n')) {
    const f = line.split(' ');
    if (!slangWords.has(f[0])) continue;
    if (!formsOfLemma.has(f[0])) formsOfLemma.set(f[0], new Set());
    for (const w of f) formsOfLemma.get(f[0]).add(w);
  }
  const plainSlang = (w) => (index.get(w) || []).every((l) => slangWords.has(l));
  for (const lemma of slangLemmas) {
    const forms = [...(formsOfLemma.get(lemma) || [lemma])];
    if (forms.every(plainSlang)) { E.offer(lemma, { source: 'keyword', slang: true }); count('slangLemmas'); continue; }
    for (const w of forms) if (plainSlang(w)) { E.offer(w, { source: 'keyword', slang: true }); count('slangForms'); }
  }
  for (const w of badForms) {
    if (!plainSlang(w)) { count('obsceneFormsAmbiguous'); continue; }
    E.offer(w, { source: 'keyword', slang: true });
    count('obsceneForms');
  }

  // Keywords by document frequency (counted above).
  const N = tokenDocs.length;
  // Nouns one of whose forms is a word of one or two letters (о for остров,
  // к for кандидат, в for век: the dictionary's abbreviations) would turn
  // every preposition into a keyword.
  const shortForm = new Set();
  for (const line of formsText.split('\n')) {
    const f = line.split(' ');
    if (f.slice(1).some((x) => x.length <= 2) && f[0].length > 2) shortForm.add(f[0]);
  }
  const stopAdj = new Set(readList('stop-adjectives.txt').map(norm));
  const nounOk = new Map();
  const dropped = [];
  const kept = [];
  for (const [n, [seen, clear]] of kw.nounSeen) {
    // A kept noun counts every occurrence: its readings are mostly its own.
    const df = (keep.has(n) ? kw.nounDfAll : kw.nounDf).get(n) || 0;
    let why = null;
    if (n.length < 3) why = 'short';
    else if (stop.has(n)) why = 'stop';
    else if (shortForm.has(n)) why = 'short form';
    else if (df / N > 0.04) why = 'common';
    else if (df < 1) why = 'rare';
    else if (clear / seen < 0.5 && !keep.has(n)) why = 'ambiguous';
    else if (flagsOf(n) & (F.SLNG)) why = 'slang';
    nounOk.set(n, !why);
    if (why) { count(`nounDropped:${why}`); if (why !== 'rare') dropped.push(`${why}\t${n}\t${df}`); continue; }
    E.offer(n, { form: plural.keyOf.get(n) || n, source: 'keyword' });
    kept.push([n, df]);
    count('nouns');
  }
  for (const [t, df] of kw.termDf) {
    if (df < 5) continue;
    const [a, n] = t.split('_');
    if (stopAdj.has(a) || stop.has(n) || !kw.nounDf.has(n)) continue;
    if (df / kw.nounDf.get(n) < 0.05) continue;
    const surf = [...(kw.termSurface.get(t) || new Map())].sort((x, y) => y[1] - x[1] || byCodeUnits(x[0], y[0]));
    if (!surf.length) continue;
    E.offer(t, { form: surf[0][0], source: 'keyword' });
    count('terms');
  }

  // A place or country that another reading of its word would cancel keeps
  // the word or yields it (lib/collisions.js): the forms text changes, and
  // no place may be left that a text of one of its forms does not find.
  const settled = settleCollisions({ formsText: allForms, schemaText: E.lines().join('\n'), caseCount, geoInfo: geo.info, keep: lexemes });
  const lost = lostPlaces(settled.formsText, settled.schemaText);
  if (lost.length) throw new Error(`places lost to other readings of their words:\n${lost.slice(0, 20).join('\n')}`);
  const lines = settled.schemaText.split('\n').filter(Boolean);
  stats.keys = lines.length;
  stats.conflicts = E.conflicts.length;
  stats.settledForms = settled.decisions.length;
  const problems = checkSchema(lines);
  if (problems.length) throw new Error(`schema check failed:\n${problems.slice(0, 20).join('\n')}`);
  return { text: lines.join('\n') + '\n', formsText: settled.formsText, collisions: settled.decisions, stats, conflicts: E.conflicts, dropped, mined: minedLines, kept: kept.sort((a, b) => b[1] - a[1]).map((x) => x.join('\t')) };
}

// The rules the service's loader and keyword search put on the text: keys
// unique (a duplicate stops the service), no key that a built-in number entry
// would replace, keys of one to five words, lower case with ё folded (tokens
// are), every label of a generic key given to some single word, and "$N" and
// "@N" templates only in generic keys, N from 1 to the key's length.
function checkSchema(lines) {
  const problems = [];
  const keys = new Set();
  const labels = new Set();
  for (const l of lines) for (const f of l.split(' ').slice(1)) if (f.startsWith('=')) labels.add(f);
  for (const l of lines) {
    if (l !== l.trim() || /\s\s/.test(l) || l.includes('%y')) problems.push(`bad spacing or template: ${l}`);
    const [key, ...fields] = l.split(' ');
    if (keys.has(key)) problems.push(`double schema key: ${key}`);
    keys.add(key);
    const words = key.split('_');
    if (words.length > 5 || words.some((w) => !w)) problems.push(`bad key length: ${key}`);
    if (/^\d+$/.test(key) && Number(key) >= 1 && Number(key) <= 9999) problems.push(`number key: ${key}`);
    if (key !== fold(key.toLowerCase())) problems.push(`key not lower case: ${key}`);
    if (['!', '+', '-'].includes(key) || key.startsWith('+')) problems.push(`bad key: ${key}`);
    const generic = key.includes('=');
    for (const w of words) if (w.startsWith('=') && !labels.has(w)) problems.push(`label of no word: ${key}`);
    for (const f of fields) {
      if (!/^([+=].+|!)$/.test(f)) problems.push(`bad field ${f}: ${l}`);
      if (f.startsWith('+') && /[$@]/.test(f) && !generic) problems.push(`template in a specific key: ${l}`);
      for (const m of f.matchAll(/\$(\d+)/g)) if (m[1] < 1 || m[1] > words.length) problems.push(`template slot out of range: ${l}`);
    }
  }
  return problems;
}

module.exports = { buildSchema, checkSchema, formsIndex, makeKeyer };
