'use strict';
// The tokenizer folds ё to е; every text we write does the same.
const fold = (s) => s.replace(/ё/g, 'е').replace(/Ё/g, 'Е');
const byCodeUnits = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
module.exports = { fold, byCodeUnits };
