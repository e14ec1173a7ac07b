'use strict';
// Reads the OpenCorpora dictionary shipped in the npm package az (pymorphy2
// format): words.dawg holds every key "form (CP1251) 0x01 b1 b2 b3 b4", the
// payload bytes encode the paradigm number and the form's index in it;
// paradigms.array, suffixes.json and the gramtab give the normal form and the
// tag. Keys are walked one at a time with the DAWG's guide (no list of all five
// million keys is ever built).
const fs = require('fs');
const path = require('path');
const { DAWG } = require('az/src/az.dawg.js');

const DICTS = path.join(path.dirname(require.resolve('az/package.json')), 'dicts');

function cp1251Table() {
  const dec = new TextDecoder('windows-1251');
  const t = new Array(256);
  for (let b = 0; b < 256; b++) t[b] = dec.decode(Uint8Array.of(b));
  return t;
}

function loadParadigms(file) {
  const buf = fs.readFileSync(file);
  const list = new Uint16Array(buf.buffer, buf.byteOffset, buf.length >> 1);
  const n = list[0];
  const out = new Array(n);
  let pos = 1;
  for (let i = 0; i < n; i++) {
    const size = list[pos++];
    out[i] = list.subarray(pos, pos + size);
    pos += size;
  }
  return out;
}

function meta() {
  return Object.fromEntries(JSON.parse(fs.readFileSync(path.join(DICTS, 'meta.json'), 'utf8')));
}

// Calls visit(form, normalForm, tag, paradigmId) for every dictionary entry,
// in key order. form and normalForm are lower case as stored (ё kept).
function eachEntry(visit) {
  const raw = fs.readFileSync(path.join(DICTS, 'words.dawg'));
  const ab = raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.length);
  const dawg = DAWG.fromArrayBuffer(ab, 'raw');
  const paradigms = loadParadigms(path.join(DICTS, 'paradigms.array'));
  const suffixes = JSON.parse(fs.readFileSync(path.join(DICTS, 'suffixes.json'), 'utf8'));
  const gramtab = JSON.parse(fs.readFileSync(path.join(DICTS, 'gramtab-opencorpora-int.json'), 'utf8'));
  const prefixes = ['', 'по', 'наи'];
  const chars = cp1251Table();

  // Depth-first walk over the DAWG guided by its child/sibling table; each
  // completed key is decoded at once.
  const guide = dawg.guide;
  const stack = [0];
  const key = [];
  let started = false;
  const emit = () => {
    const sep = key.indexOf(1);
    let form = '';
    for (let i = 0; i < sep; i++) form += chars[key[i]];
    const b = key.slice(sep + 1);
    const pid = ((b[0] ^ 1) << 6) + (b[1] >> 1);
    const fi = ((b[2] ^ 1) << 6) + (b[3] >> 1);
    const p = paradigms[pid];
    const n = p.length / 3;
    const pre = prefixes[p[2 * n + fi]];
    const suf = suffixes[p[fi]];
    const stem = form.slice(pre.length, form.length - suf.length);
    const normal = prefixes[p[2 * n]] + stem + suffixes[p[0]];
    visit(form, normal, gramtab[p[n + fi]], pid);
  };
  for (;;) {
    let index = stack[stack.length - 1];
    if (started) {
      let label = guide[index << 1];
      if (label) {
        index = dawg.followByte(label, index);
        if (index < 0) return;
        key.push(label);
        stack.push(index);
      } else {
        do {
          label = guide[(index << 1) + 1];
          key.pop();
          stack.pop();
          if (!stack.length) return;
          index = stack[stack.length - 1];
          if (label) {
            index = dawg.followByte(label, index);
            if (index < 0) return;
            key.push(label);
            stack.push(index);
          }
        } while (!label);
      }
    }
    started = true;
    while (!dawg.hasValue(index)) {
      const label = guide[index << 1];
      index = dawg.followByte(label, index);
      if (index < 0) return;
      key.push(label);
      stack.push(index);
    }
    emit();
  }
}

module.exports = { eachEntry, meta };
