'use strict';
// Stems a list of words with the Snowball Russian stemmer through Debian's
// stemwords tool (libstemmer-tools), one word a line in, one stem a line out.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function snowballStems(words) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lexora-stem-'));
  try {
    const inFile = path.join(dir, 'in.txt');
    const outFile = path.join(dir, 'out.txt');
    fs.writeFileSync(inFile, words.join('\n') + '\n');
    execFileSync('stemwords', ['-l', 'russian', '-i', inFile, '-o', outFile]);
    const out = fs.readFileSync(outFile, 'utf8').split('\n');
    out.length = words.length;
    return out;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const { fold } = require('./util');

const VOC_DIR = '/usr/share/snowball/data/russian';
function snowballVocabulary() {
  const voc = fs.readFileSync(path.join(VOC_DIR, 'voc.txt'), 'utf8').split('\n').filter(Boolean);
  const out = fs.readFileSync(path.join(VOC_DIR, 'output.txt'), 'utf8').split('\n').slice(0, voc.length);
  return voc.map((w, i) => [fold(w), fold(out[i])]);
}

module.exports = { snowballStems, snowballVocabulary, fold };
