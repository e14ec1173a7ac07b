'use strict';
// Reproducible gzip: zlib's gzip header carries no name and a zero time stamp,
// so the same text gives the same bytes.
const fs = require('fs');
const zlib = require('zlib');

function writeGz(file, text) {
  const gz = zlib.gzipSync(Buffer.from(text, 'utf8'), { level: 9, memLevel: 9 });
  fs.writeFileSync(file, gz);
  return gz.length;
}

function readGz(file) {
  return zlib.gunzipSync(fs.readFileSync(file)).toString('utf8');
}


module.exports = { writeGz, readGz };
