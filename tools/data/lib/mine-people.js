'use strict';
// People named in the corpora: a first name followed by a capitalised word
// that the forms dictionary does not know (foreign and rare surnames:
// гарри кейн, дилма русеф, владислав хадарин), or by a surname when the first
// name is unknown to it. Such a name is a person the generic name keys cannot
// find, since its unknown word carries no label. A pair counts once per
// document; its base (nominative) is the spelling that no other spelling
// seen declines to, with the first name in its dictionary form.
const { fold } = require('./util');

const PAIR = /(?<![\p{L}\p{Nd}-])([А-ЯЁ][а-яё]{1,})\s([А-ЯЁ][а-яё]+(?:-[А-ЯЁ][а-яё]+)?)(?![\p{L}\p{Nd}-])/gu;

// docs: raw texts (case kept). isName(w): w is a first name in its dictionary
// form; formsOf(w): w and its case forms (dictionary or by ending); known(w):
// the dictionary knows w; surname(w): the dictionary's only readings of w are
// name readings. Returns [[first, last, documents]] sorted by the name.
function minePeople(docs, { isName, womanName, lemmaOfName, formsOf, known, surname, minDocs }) {
  const seen = new Map(); // "a b" -> Set(doc index)
  docs.forEach((text, d) => {
    PAIR.lastIndex = 0;
    let m;
    while ((m = PAIR.exec(text))) {
      const a = fold(m[1].toLowerCase());
      const b = fold(m[2].toLowerCase());
      PAIR.lastIndex = m.index + m[1].length + 1;
      // An unknown first word that looks declined (бена аффлека, мевлюта
      // чавушоглу, бьянку) or like a common noun (блогерша) is skipped.
      if (!isName(a) && (/[уюй]$|ша$|ый$|ий$|ой$|[оеы]м$|[ое]й$/.test(a) || (/[бвгдзклмнпрстфхцчшщ]а$/.test(a) && /([бвгдзклмнпрстфхцчшщ]а|ы|у|ю|ом|ем|ым)$/.test(b)))) continue;
      // After a woman's name a surname in -а is hers only in the woman's forms
      // (водонаева, ковальская); алена делона is the man's genitive.
      if (womanName(a) && /[бвгдзклмнпрстфхцчшщ]а$/.test(b) && !/(ова|ева|ина|ына|ая)$/.test(b)) continue;
      if (isName(a) && !womanName(a) && /([бвгдзклмнпрстфхцчшщ]а|у|ом|ым)$/.test(b) && a !== lemmaOfName(a)) continue;
      const first = isName(a) || (!known(a) && a.length >= 3);
      const last = known(b) ? surname(b) && !known(a) : b.length >= 3;
      if (!first || !last) continue;
      const k = `${a} ${b}`;
      let s = seen.get(k);
      if (!s) seen.set(k, (s = new Set()));
      s.add(d);
    }
  });
  // Each pair goes to the base pairs that decline to it.
  const bases = new Map();
  const byLast = new Map();
  for (const k of seen.keys()) {
    const [a, b] = k.split(' ');
    if (!(isName(a) || !known(a))) continue;
    for (const f of formsOf(b)) {
      let x = byLast.get(f);
      if (!x) byLast.set(f, (x = []));
      x.push(k);
    }
  }
  for (const [k, docsOf] of seen) {
    const [a, b] = k.split(' ');
    const targets = (byLast.get(b) || []).filter((base) => {
      const [ba] = base.split(' ');
      return base !== k && formsOf(ba).includes(a);
    });
    const own = isName(a) || !known(a);
    const into = targets.length ? targets : own ? [k] : [];
    for (const t of into) {
      let s = bases.get(t);
      if (!s) bases.set(t, (s = new Set()));
      for (const d of docsOf) s.add(d);
    }
  }
  // A base is itself no declined form of another base.
  const out = [];
  for (const [k, s] of bases) {
    const [a, b] = k.split(' ');
    const declined = (byLast.get(b) || []).some((base) => base !== k && bases.has(base) && formsOf(base.split(' ')[0]).includes(a));
    if (!declined && s.size >= minDocs) out.push([a, b, s.size]);
  }
  return out.sort((x, y) => (x[0] + x[1] < y[0] + y[1] ? -1 : 1));
}

module.exports = { minePeople };
