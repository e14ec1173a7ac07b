'use strict';
// A model of the service's keyword search over a schema text and a forms
// text, for measuring the schema without the service: the forms enumeration
// (word, then its lemmas; initials; hyphenated parts), the five-token window
// with its depth-first search for the longest key, the arbitration of equal
// matches (specific before generic, disagreeing matches give nothing, "$N" and
// "@N" templates) and the per-sentence keyword count with its ranking. It
// follows the C++ implementation in word/ and miner/; when the two disagree,
// the C++ code is right and this file is to be mended.
const { tokenize } = require('./corpus');

const INITIALS = new Set('йцукенгшщзхъфывапролджэёячсмитьбю');
const META = { '=гео': 'гео', '=страна': 'страна', '=лицо': 'лицо', '=орг': 'орг' };
const SENTENCE_END = new Set(['.', '?', '!']);

function loadForms(text) {
  const index = new Map();
  for (const line of text.split('\n')) {
    if (!line) continue;
    const f = line.trim().split(/\s+/);
    for (const form of f) {
      const cur = index.get(form);
      if (!cur) index.set(form, [f[0]]);
      else if (!cur.includes(f[0])) cur.push(f[0]);
    }
  }
  return index;
}

function loadSchema(text) {
  const index = new Map();
  for (let line of text.split('\n')) {
    line = line.trim();
    if (!line) continue;
    const lines = [];
    if (line.includes('%y')) {
      for (let y = 1998; y <= new Date().getFullYear() + 2; y++) lines.push(line.split('%y').join(String(y)));
    } else lines.push(line);
    for (const l of lines) {
      const [key, ...rest] = l.split(/\s+/);
      if (index.has(key)) throw new Error(`double schema key: ${key}`);
      index.set(key, rest.join(' '));
    }
  }
  for (let n = 1; n <= 9999; n++) index.set(String(n), `${n} =число`);
  return index;
}

function getEntry(schema, key) {
  const e = schema.get(key) || '';
  const r = { forms: [], labels: [], slang: false };
  for (const f of e.split(/\s+/)) {
    if (!f) continue;
    if (f === '!') r.slang = true;
    else if (f === '+' || f === '-') continue;
    else if (f.startsWith('+')) r.forms.push(f.slice(1));
    else if (f.startsWith('=')) r.labels.push(f);
  }
  return r;
}

function eachForm(forms, word, visit) {
  if (!visit(word)) return false;
  const lemmas = forms.get(word);
  if (lemmas) {
    for (const l of lemmas) if (l !== word && !visit(l)) return false;
    return true;
  }
  const ch = Array.from(word);
  if (ch.length >= 3 && INITIALS.has(ch[0]) && ch[1] === '.' && INITIALS.has(ch[2])) {
    if (ch.length >= 5 && ch[3] === '.') return eachForm(forms, ch.slice(4).join(''), visit);
    if (ch.length >= 4 && ch[3] !== '.') return eachForm(forms, ch.slice(2).join(''), visit);
  }
  const h = word.indexOf('-');
  if (h >= 0) {
    const left = word.slice(0, h);
    const right = word.slice(h + 1);
    let stop = false;
    eachForm(forms, left, (l) => {
      eachForm(forms, right, (r) => {
        const s = `${l}-${r}`;
        if (s === word) return true;
        if (!visit(s)) { stop = true; return false; }
        return true;
      });
      return !stop;
    });
    return !stop;
  }
  return true;
}

class Comparator {
  constructor(schema) { this.schema = schema; this.reset(); }

  reset() { Object.assign(this, { size: 0, data: [], meta: [], common: false, slang: false, collision: false }); }

  push(key, n, slots) {
    const generic = key.includes('=');
    if (n < this.size) return;
    if (n > this.size) {
      Object.assign(this, { data: [], meta: [], size: n, common: generic, slang: false, collision: false });
    } else if (!this.common && generic) return;
    else if (this.common && !generic) {
      Object.assign(this, { data: [], meta: [], common: false, slang: false, collision: false });
    }
    this.pushForms(key, slots, generic);
  }

  pushForms(key, slots, generic) {
    const e = getEntry(this.schema, key);
    if (this.collision) return;
    if (this.data.length && e.forms.join('.') !== this.data.join('.')) {
      this.collision = true;
      this.data = [];
      this.meta = [];
      return;
    }
    if (e.slang) this.slang = true;
    const forms = generic ? this.prepare(e.forms, slots) : e.forms;
    forms.forEach((f, i) => {
      this.data.push(f);
      if (i === 0) this.pushMeta(f, e.labels);
      else {
        const o = getEntry(this.schema, f.toLowerCase());
        if (o.forms.length) this.pushMeta(o.forms[0], o.labels);
      }
    });
  }

  pushMeta(tag, labels) { for (const l of labels) if (META[l]) this.meta.push([tag, META[l]]); }

  prepare(forms, slots) {
    const out = [];
    for (let item of forms) {
      if (item.startsWith('@')) {
        const n = /^[+-]?\d+$/.test(item.slice(1)) ? Number(item.slice(1)) : NaN;
        if (!(n >= 1 && n <= 5)) continue;
        out.push(...getEntry(this.schema, slots[n - 1]).forms);
      } else if (item.includes('$')) {
        for (let i = 1; i <= 5; i++) {
          const f = getEntry(this.schema, slots[i - 1]).forms;
          item = item.split(`$${i}`).join(f.length ? f[0] : slots[i - 1]);
        }
        out.push(item);
      } else out.push(item);
    }
    return out;
  }
}

// Analyses one text; returns { tags, people, countries, org, geo, slang }.
function analyse(text, forms, schema) {
  const toks = tokenize(text);
  const cmp = new Comparator(schema);
  const slots = ['', '', '', '', ''];
  const counts = new Map();
  let tact = 1;
  const meta = new Set();
  let slang = false;
  let window = [];
  const search = (prefix, n) => {
    if (window.length < n) return;
    const word = window[n - 1];
    if (n >= 2) prefix += '_';
    eachForm(forms, word, (form) => {
      slots[n - 1] = form;
      const key = prefix + form;
      const alts = schema.has(form) ? getEntry(schema, form).labels : [];
      search(key, n + 1);
      for (const a of alts) search(prefix + a, n + 1);
      if (cmp.size > n) return false;
      if (schema.has(key)) cmp.push(key, n, slots);
      for (const a of alts) if (schema.has(prefix + a)) cmp.push(prefix + a, n, slots);
      return true;
    });
  };
  const onTact = () => {
    if (SENTENCE_END.has(window[0])) { tact++; window = window.slice(1); return; }
    cmp.reset();
    search('', 1);
    for (const d of cmp.data) {
      const c = counts.get(d) || [0, 0];
      if (c[0] !== tact) { c[0] = tact; c[1]++; }
      counts.set(d, c);
    }
    for (const [t, m] of cmp.meta) meta.add(`${t}\t${m}`);
    if (cmp.slang) slang = true;
    window = window.slice(Math.max(cmp.size, 1));
  };
  for (const t of toks) {
    window.push(t);
    if (window.length === 5) onTact();
  }
  while (window.length) onTact();
  // Ranking: counts of at least 5 % of the highest, the 32 best and ties.
  const vals = [...counts].map(([k, c]) => [k, c[1]]);
  const max = Math.max(1, ...vals.map((v) => v[1]));
  let pass = vals.filter((v) => v[1] * 1e6 >= Math.trunc(max * 1e6 * 0.05));
  pass.sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  if (pass.length > 32) { const cut = pass[31][1]; pass = pass.filter((v) => v[1] >= cut); }
  const tags = [];
  for (let [k] of pass) {
    k = k.replace(/_/g, ' ');
    if (k.length >= 2 && k.startsWith('"') && k.endsWith('"')) k = k.slice(1, -1);
    if (!tags.includes(k)) tags.push(k);
  }
  const out = { tags, slang, people: [], countries: [], org: [], geo: [] };
  const to = { лицо: 'people', страна: 'countries', орг: 'org', гео: 'geo' };
  for (const r of meta) {
    const [t, m] = r.split('\t');
    out[to[m]].push(t.replace(/_/g, ' '));
  }
  for (const k of ['people', 'countries', 'org', 'geo']) out[k].sort();
  return out;
}

module.exports = { loadForms, loadSchema, analyse, eachForm };
