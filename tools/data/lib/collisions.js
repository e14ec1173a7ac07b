'use strict';
// Places and countries against other words of the same spelling.
//
// The keyword search reads a word as written and as each of its lemmas; when
// two of those keys of the same length disagree in their keyword forms (a key
// of name labels only has none), the word yields nothing at all. A place whose
// case form is also a form of a first name or a common word is lost that way:
// рим is the genitive plural of the name рима, вене the dative of веня, дании
// a case of the name даний. The schema cannot help (the disagreement is
// between two keys), so the forms text settles each such form for one reading:
//   - the place keeps it against name parts (keys without a keyword), against
//     a smaller place, against a person or an organisation in its own
//     nominative only, and against a common word when the corpora write the
//     form with a capital at least as often (its nominative) or more often
//     (any other form) than in lower case;
//   - a form that is another key's own word stays that key's (дубна), except
//     a case key of a well-known person's surname that is no lemma, which
//     gives way to a region, a capital or a city of 100,000 (ямале);
//   - otherwise the other word keeps it (шахтах, газу: the mines, the gas).
// The form is taken out of the lexemes of the reading that loses it. A place
// whose nominative the other word keeps (газа: of gas) is keyed by its other
// forms instead. `lostPlaces` then finds no place that a text of one of its
// forms misses, or the build fails.
//
// The lines of mined names are left whole (the schema step looks for them as
// they were written): a mined name part that would cancel a place loses its
// key instead.
const { loadForms, loadSchema, analyse } = require('./match');

const KIND = { '=гео': 'geo', '=страна': 'countries' };

// The single- and multi-word place and country keys of a schema text, each
// with the list its keyword lands in and the keyword as the answer gives it.
function placeKeys(schemaText) {
  const out = [];
  for (const line of schemaText.split('\n')) {
    const f = line.split(' ');
    if (!f[0] || f[0].includes('=')) continue;
    const label = f.find((x) => KIND[x]);
    const form = f.find((x) => x.startsWith('+') && x.length > 1);
    if (!label || !form) continue;
    out.push({ key: f[0], list: KIND[label], name: form.slice(1).replace(/_/g, ' ') });
  }
  return out;
}

// Lemma -> indices of the forms lines with that lemma.
function linesByLemma(lines) {
  const m = new Map();
  lines.forEach((l, i) => {
    const lemma = l.slice(0, l.indexOf(' ') < 0 ? l.length : l.indexOf(' '));
    if (!m.has(lemma)) m.set(lemma, []);
    m.get(lemma).push(i);
  });
  return m;
}

// Every place or country key that a text of its own case form does not find,
// as "key<TAB>form" (the forms of a single-word key are those of the forms
// lines with that lemma; a phrase is tried as its key).
function lostPlaces(formsText, schemaText) {
  const forms = loadForms(formsText);
  const schema = loadSchema(schemaText);
  const byLemma = linesByLemma(formsText.split('\n'));
  const lines = formsText.split('\n');
  const lost = [];
  for (const p of placeKeys(schemaText)) {
    const texts = new Set([p.key]);
    if (!p.key.includes('_')) for (const i of byLemma.get(p.key) || []) for (const w of lines[i].split(' ')) texts.add(w);
    for (const t of texts) {
      if (!analyse(t.replace(/_/g, ' '), forms, schema)[p.list].includes(p.name)) lost.push(`${p.key}\t${t}`);
    }
  }
  return lost;
}

// Settles the forms of places that collide with other readings (see above).
// caseCount: word -> [capitalised, lower case] occurrences in the corpora;
// size: place or country key -> [rank, population] (the larger place keeps a
// form two places share); keep: lines never to change. Returns the new forms
// and schema texts and one line per settled form ("form<TAB>place|other<TAB>
// place<TAB>other readings<TAB>capitalised/lower case").
function settleCollisions({ formsText, schemaText, caseCount, geoInfo, keep = new Set() }) {
  const schema = loadSchema(schemaText);
  const fields = (k) => (schema.get(k) || '').split(' ');
  // A country, a gazetteer place by its rank and population, a place of our
  // list as a region.
  const size = (k) => {
    if (fields(k).includes('=страна')) return [3, Infinity];
    const g = geoInfo.get(k);
    return g ? [g.rank, g.pop] : [1, 0];
  };
  const significant = (k) => size(k)[0] >= 1 || size(k)[1] >= 100000;
  const person = (k) => fields(k).includes('=лицо');
  const entryForms = (k) => fields(k).filter((x) => x.startsWith('+') && x.length > 1).join('.');
  const proper = (k) => fields(k).some((x) => ['=гео', '=страна', '=лицо', '=орг'].includes(x));
  const placeLike = (k) => fields(k).some((x) => KIND[x]);
  const bigger = (a, b) => {
    const x = size(a);
    const y = size(b);
    return x[0] > y[0] || (x[0] === y[0] && (x[1] > y[1] || (x[1] === y[1] && a < b)));
  };
  const lines = formsText.split('\n');
  const byLemma = linesByLemma(lines);
  const forms = loadForms(formsText);
  const drop = new Map(); // line index -> Set of forms to take out
  // Takes the form out of the lexemes of the lemma; false when a kept one
  // holds it.
  const dropFrom = (lemma, form) => {
    let all = true;
    for (const i of byLemma.get(lemma) || []) {
      if (!lines[i].split(' ').slice(1).includes(form)) continue;
      if (keep.has(lines[i])) { all = false; continue; }
      if (!drop.has(i)) drop.set(i, new Set());
      drop.get(i).add(form);
    }
    return all;
  };
  const decisions = [];
  const lostNominative = new Set();
  const dropKeys = new Set();
  for (const item of lostPlaces(formsText, schemaText)) {
    const [place, form] = item.split('\t');
    if (place.includes('_')) continue;
    const placeForms = entryForms(place);
    // The other keys the word reaches: as written and by each lemma.
    const others = [form, ...(forms.get(form) || [])]
      .filter((k, i, a) => k !== place && a.indexOf(k) === i && schema.has(k) && entryForms(k) !== placeForms);
    if (!others.length) continue;
    const [cap, low] = caseCount.get(form) || [0, 0];
    const nominative = form === place;
    // A case form of a well-known person's surname that is no lemma of its
    // own (ямале of ямаль) gives way to a region, a capital or a city.
    const ownKey = others.find((k) => k === form && entryForms(k) !== '');
    const yields = ownKey && person(ownKey) && !byLemma.has(ownKey) && significant(place) &&
      others.every((k) => k === ownKey || entryForms(k) === '');
    let placeWins;
    if (yields) {
      placeWins = true;
      dropKeys.add(ownKey);
    } else if (ownKey) placeWins = false; // another key's own word
    else if (others.every((k) => entryForms(k) === '')) placeWins = true; // name parts only
    else if (others.some(placeLike)) placeWins = others.filter(placeLike).every((k) => bigger(place, k));
    else if (others.some(proper)) placeWins = nominative; // a person or an organisation
    else placeWins = nominative ? cap >= low : cap > low; // a common word
    if (placeWins) {
      for (const k of others) {
        if (k === form) continue;
        // A name part whose lexeme is a mined one, kept whole, loses its key.
        if (!dropFrom(k, form) && entryForms(k) === '') dropKeys.add(k);
      }
    }
    if (!placeWins && !nominative) dropFrom(place, form);
    if (!placeWins && nominative) lostNominative.add(place);
    decisions.push(`${form}\t${placeWins ? 'place' : 'other'}\t${place}\t${others.join(',')}\t${cap}/${low}`);
  }
  const out = lines.map((l, i) => {
    if (!drop.has(i)) return l;
    const f = l.split(' ');
    return [f[0], ...f.slice(1).filter((w) => !drop.get(i).has(w))].join(' ');
  });
  // A place whose nominative the other word keeps is keyed by its other case
  // forms instead (газе, газой: the place; газа: the gas).
  const rekeyed = new Map();
  for (const place of lostNominative) {
    const entry = fields(place).filter((x) => x.startsWith('+') || KIND[x]).join(' ');
    for (const i of byLemma.get(place) || []) {
      for (const f of out[i].split(' ').slice(1)) {
        if (f !== place && !schema.has(f) && !rekeyed.has(f)) rekeyed.set(f, entry);
      }
    }
  }
  const schemaLines = schemaText.split('\n').filter((l) => l && !lostNominative.has(l.split(' ')[0]) && !dropKeys.has(l.split(' ')[0]));
  for (const [k, e] of rekeyed) schemaLines.push(`${k} ${e}`);
  schemaLines.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return { formsText: out.join('\n'), schemaText: schemaLines.join('\n') + '\n', decisions };
}

module.exports = { settleCollisions, lostPlaces, placeKeys };
