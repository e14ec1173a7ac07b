#ifndef LEXORA_TEXT_CHAR_CLASS_H_
#define LEXORA_TEXT_CHAR_CLASS_H_

// Character normalisation and classes of the tokenizer (internal to text/).
//
// Every character the tokenizer reads is normalised (simple lower-case
// mapping unless case is kept, then the rewrite table: ё -> е, typographic
// quotes and dashes -> ASCII, … -> ".", ê à -> e a) and put in one of four
// classes (Unicode 15.0 data from ICU):
//   space  White_Space, plus U+200B, U+200C, U+200D, U+FEFF
//   alnum  letters (L), decimal digits (Nd), U+005F low line
//   punct  punctuation (P), U+002B plus sign, U+2116 numero sign
//   other  everything else, U+FFFD included
// The four are disjoint (the low line is punctuation in Unicode but alnum
// here), so one class per character answers every state's tests.
//
// Code points below U+0800 (one- and two-byte UTF-8: ASCII, Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic) come from a 2048-entry table per case
// mode built once from ICU; the rest asks ICU per character.

#include <cstdint>

namespace lexora::text::internal {

enum CharClass : std::uint8_t { kOther = 0, kSpace = 1, kAlNum = 2, kPunct = 3 };

// One normalised character. 8 bytes, so a table row is one load.
struct CharInfo {
  char utf8[4];       // the normalised character in UTF-8, zero-padded
  std::uint8_t len;   // bytes used in utf8, 1 to 4
  std::uint8_t cls;   // CharClass of the normalised character
  std::uint8_t dash;  // 1: an em or en dash (normalised to "-")
  std::uint8_t pad;

  // The character itself when it is ASCII, else 0.
  char Ascii() const { return len == 1 ? utf8[0] : '\0'; }
};

inline constexpr char32_t kTableSize = 0x800;

// Tables of the two case modes; built on first use, read-only afterwards and
// safe to share between threads.
struct CharTable {
  CharInfo low[kTableSize];
  bool caseSensitive;
};
const CharTable& LowerCaseTable();
const CharTable& KeepCaseTable();

// Normalises and classifies any Unicode scalar value through ICU.
CharInfo Describe(char32_t cp, bool caseSensitive);

// The row of U+FFFD, which stands for every byte that starts no valid UTF-8
// sequence.
inline constexpr CharInfo kReplacement = {{'\xEF', '\xBF', '\xBD', 0}, 3, kOther, 0, 0};

// Unicode simple lower-case mapping.
char32_t SimpleLower(char32_t cp);

}  // namespace lexora::text::internal

#endif  // LEXORA_TEXT_CHAR_CLASS_H_
