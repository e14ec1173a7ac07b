'use strict';
// Reads a GNU gettext catalogue (.mo): a little- or big-endian header with the
// number of strings and the offsets of the original and translated string
// tables, each table a list of (length, offset) pairs.
const fs = require('fs');

function readMo(file) {
  const b = fs.readFileSync(file);
  const magic = b.readUInt32LE(0);
  const le = magic === 0x950412de;
  if (!le && b.readUInt32BE(0) !== 0x950412de) throw new Error(`${file}: not a gettext catalogue`);
  const u32 = (o) => (le ? b.readUInt32LE(o) : b.readUInt32BE(o));
  const n = u32(8);
  const orig = u32(12);
  const trans = u32(16);
  const str = (tab, i) => {
    const len = u32(tab + 8 * i);
    const off = u32(tab + 8 * i + 4);
    return b.toString('utf8', off, off + len);
  };
  const out = new Map();
  for (let i = 0; i < n; i++) {
    const id = str(orig, i);
    if (id) out.set(id, str(trans, i));
  }
  return out;
}

module.exports = { readMo };
