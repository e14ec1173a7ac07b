#ifndef LEXORA_NER_WORDS_H_
#define LEXORA_NER_WORDS_H_

// The words of a text as the name tagger reads them: with their letter case
// and their byte offsets in the text.
//
// A word is a run of letters and digits, with single inner hyphens,
// apostrophes and dots between letters or digits ("Жан-Поль", "O'Neil",
// "NEWSru.com", "Лента.ру"). Every other character that is not white space
// is a word of its own (punctuation, quotes, dashes). Bytes that are not
// well-formed UTF-8 are white space here.
//
// Thread safe; no state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/hash.h"

namespace lexora::ner {

// Word shape classes, a bit each.
enum WordFlag : std::uint16_t {
  kTitle = 1,        // first letter upper case, some letter lower case
  kUpper = 2,        // two or more letters, all upper case
  kLower = 4,        // all letters lower case
  kLatin = 8,        // has a Latin letter
  kCyrillic = 16,    // has a Cyrillic letter
  kDigit = 32,       // has a digit
  kPunct = 64,       // no letter and no digit
  kSingle = 128,     // initials: upper-case letters one by one, joined by dots
  kHyphen = 256,     // has an inner hyphen
  kDot = 512,        // has an inner dot
  kSentence = 1024,  // begins a sentence
  kQuoted = 2048,    // inside quotation marks
  kLineStart = 4096,  // first on its line (a line also begins a sentence)
};

struct Word {
  std::size_t begin = 0;  // byte offsets in the text
  std::size_t end = 0;
  std::string lower;      // lower case, "ё" as "е"
  std::uint64_t hash = 0;  // FormHash(lower)
  std::uint16_t flags = 0;
  std::uint64_t shape = 0;  // FormHash of the collapsed shape ("Xx", "X-Xx", "d.d")
};

// Splits text into words (appended to out, which is cleared first).
void Split(std::string_view text, std::vector<Word>& out);

// Lower case of one word as Split makes it ("ё" and "Ё" as "е").
std::string Lower(std::string_view word);

// The last n characters of a UTF-8 string (all of it when shorter).
std::string_view LastChars(std::string_view s, std::size_t n);
// The first n characters.
std::string_view FirstChars(std::string_view s, std::size_t n);
// The number of characters.
std::size_t CharCount(std::string_view s);

// 64-bit FNV-1a: the hash of the corpora's document ids (their held-out
// and validation splits), fixed because the splits must not move.
inline std::uint64_t Hash(std::string_view s, std::uint64_t h = 14695981039346656037ull) {
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The tagger's hashes, which the trained model stores (tests/ner pins
// their values): a word form or a part of one (the words, their shapes,
// affixes and lemmas, the lexicon's forms) by the flat tables' string hash,
// and a feature by folding its values into its template's hash one by one.
inline std::uint64_t FormHash(std::string_view s) { return util::Hash(s); }
inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  return util::Fold(h ^ v, 0x9E3779B97F4A7C15ull);
}

}  // namespace lexora::ner

#endif  // LEXORA_NER_WORDS_H_
