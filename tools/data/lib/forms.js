'use strict';
// The word-forms text: one line per lexeme, the lemma first and then every
// other form of it, all lower case with ё folded to е (the tokenizer folds it,
// so a form with ё would never be asked for).
//
// The dictionary files patronymics under the first name's lexeme (владимирович
// has the normal form владимир); they become lexemes of their own, one per
// gender, whose lemma is the nominative singular (владимирович, владимировна).
const { fold, byCodeUnits } = require('./util');

class FormsCollector {
  constructor() {
    this.groups = new Map();
    this.forms = new Set();
    this.tags = new Map(); // tag -> number of entries, for the report
  }

  add(form, normal, tag, pid) {
    const f = fold(form);
    this.forms.add(f);
    let key = `${fold(normal)}\t${pid}`;
    let nominative = null;
    if (tag.includes('Patr')) {
      const gender = /\bfemn\b/.test(tag) ? 'femn' : 'masc';
      key += `\tPatr-${gender}`;
      if (/\bsing\b/.test(tag) && /\bnomn\b/.test(tag)) nominative = f;
    }
    let g = this.groups.get(key);
    if (!g) {
      g = { lemma: fold(normal), patr: key.includes('Patr'), nominative: null, forms: new Set() };
      this.groups.set(key, g);
    }
    if (nominative && !g.nominative) g.nominative = nominative;
    g.forms.add(f);
    if (/\bSurn\b/.test(tag)) g.surname = true;
    if (!g.plural) { g.plural = new Set(); g.singular = new Set(); }
    (/\bplur\b/.test(tag) ? g.plural : g.singular).add(f);
  }

  // A lexeme from elsewhere than the dictionary (mined names): its lemma and
  // forms as given (not added to this.forms, the dictionary's own).
  addLexeme(lemma, forms) {
    const g = { lemma, patr: false, nominative: null, forms: new Set(forms) };
    g.forms.add(lemma);
    this.groups.set(`${lemma}\tmined`, g);
  }

  // Lines sorted by lemma (then by their text) so that the output does not
  // depend on the order of the dictionary's keys.
  //
  // A surname's plural form that is another surname's nominative
  // (бессарабов, "the Bessarabs", and the surname Бессарабов) is left out:
  // the keyword search would read the word as both surnames, and the two
  // readings would cancel out; the plural is the rare one in news.
  text() {
    const surnames = new Set();
    for (const g of this.groups.values()) if (g.surname) surnames.add(g.lemma);
    const lines = [];
    this.droppedPlurals = 0;
    for (const g of this.groups.values()) {
      const lemma = g.patr ? g.nominative || [...g.forms].sort(byCodeUnits)[0] : g.lemma;
      const drop = (f) => surnames.has(g.lemma) && f !== g.lemma && surnames.has(f) && g.plural && g.plural.has(f) && !g.singular.has(f);
      const rest = [...g.forms].filter((f) => f !== lemma && !(drop(f) && ++this.droppedPlurals)).sort(byCodeUnits);
      lines.push([lemma, ...rest].join(' '));
    }
    lines.sort(byCodeUnits);
    const out = [];
    for (const l of lines) if (out[out.length - 1] !== l) out.push(l);
    return { text: out.join('\n') + '\n', lines: out.length };
  }
}

module.exports = { FormsCollector };
