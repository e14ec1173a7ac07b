/*
 * Cuts UTF-8 text into words for the tagger and gives small helpers for counting and slicing by
 * character. Split decodes one character at a time, has Classify name its kind, lower-case form
 * and shape, and grows a word while letters, digits and joining marks follow. The word's flags,
 * hash and collapsed shape come from that same pass. Quotation and sentence state is carried from
 * one word to the next, so words must be handled in text order. Lower folds through the same
 * classification, so letters come out alike in both.
 */
#include "ner/words.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "res/lines.h"
#include "text/utf8.h"

namespace lexora::ner {

namespace {

enum Kind : std::uint8_t { kSpaceChar, kLetterUpper, kLetterLower, kLetterOther, kDigitChar, kPunctChar };

// What Split needs to know of one character. The defaults describe white space, so Describe can
// return early with them.
struct Char {
  char32_t lower = 0;
  Kind kind = kSpaceChar;
  bool latin = false;
  bool cyrillic = false;
  char shape = 0;
};

constexpr Char Describe(int cp) {
  Char c;
  if (cp < 0) return c;  // ill-formed: white space
  const auto u = static_cast<char32_t>(cp);
  c.lower = u;
  if (u <= 0x20 || u == 0x7F || u == 0xA0 || (u >= 0x2000 && u <= 0x200B) || u == 0x2028 ||
      u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF || u == 0x85) {
    return c;
  }
  if (u >= '0' && u <= '9') {
    c.kind = kDigitChar;
    c.shape = 'd';
    return c;
  }
  // 0xD7 is the multiplication sign in the midst of the Latin-1 capitals; left out here, it falls
  // through to punctuation. 0xF7, the division sign, is left out below in the same way.
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
    c.kind = kLetterUpper;
    c.latin = true;
    c.lower = u + 0x20;
    c.shape = 'L';
    return c;
  }
  if ((u >= 'a' && u <= 'z') || (u >= 0xDF && u <= 0x24F && u != 0xF7)) {
    c.kind = kLetterLower;
    c.latin = true;
    c.shape = 'l';
    return c;
  }
  if (u >= 0x400 && u <= 0x4FF) {
    c.cyrillic = true;
    c.shape = 'x';
    c.kind = kLetterLower;
    if (u >= 0x410 && u <= 0x42F) {
      c.kind = kLetterUpper;
      c.lower = u + 0x20;
      c.shape = 'X';
    } else if (u >= 0x400 && u <= 0x40F) {
      // Ѐ to Џ lie 0x50 below their small letters, the main alphabet only 0x20. Ё (0x401) becomes
      // 0x451 here and then 0x435, so Ё, ё and е give one lower-case form.
      c.kind = kLetterUpper;
      c.lower = u + 0x50;
      c.shape = 'X';
    }
    if (c.lower == 0x451) c.lower = 0x435;  // ё
    return c;
  }
  if (u < 0x370 || (u >= 0x2010 && u <= 0x2BFF) || (u >= 0x3000 && u <= 0x303F) ||
      (u >= 0xFE30 && u <= 0xFE6F) || (u >= 0xFF00 && u <= 0xFF20)) {
    c.kind = kPunctChar;
    // An ASCII mark is its own shape, while the others share 'p'. No clash arises, since an ASCII
    // letter p has shape 'l'.
    c.shape = u < 0x80 ? static_cast<char>(u) : 'p';
    return c;
  }
  c.kind = kLetterOther;
  c.shape = 'a';
  return c;
}

// Describe of the characters of most text (ASCII, Latin, Cyrillic), worked
// out once.
constexpr int kDescribed = 0x500;
constexpr std::array<Char, kDescribed> kDescriptions = [] {
  std::array<Char, kDescribed> d;
  for (int cp = 0; cp < kDescribed; ++cp) d[cp] = Describe(cp);
  return d;
}();

// The range test keeps the negative code of an ill-formed byte from indexing the table.
inline Char Classify(int cp) {
  return cp >= 0 && cp < kDescribed ? kDescriptions[cp] : Describe(cp);
}

bool IsLetterOrDigit(Kind k) { return k != kSpaceChar && k != kPunctChar; }

bool IsConnector(char32_t u) {
  return u == '-' || u == 0x2010 || u == 0x2011 || u == '\'' || u == 0x2019 || u == '.';
}

bool IsSentenceEnd(std::string_view w) {
  return w == "." || w == "!" || w == "?" || w == "…" || w == ";";
}

bool IsOpening(std::string_view w) {
  return w == "«" || w == "\"" || w == "„" || w == "“" || w == "(" || w == "-" || w == "—" ||
         w == "–";
}

// Caps how far an opening mark reaches, so a quote never closed does not mark the rest of the text
// as quoted.
constexpr std::size_t kMaxQuoted = 30;

// res::DecodeChar with the characters of most text, ASCII and two-byte
// sequences (all of Cyrillic), decoded in place.
inline int Decode(std::string_view s, std::size_t i, std::size_t* length) {
  const auto c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80) {
    *length = 1;
    return c0;
  }
  // Lead bytes below 0xC2 could only start overlong forms, so they go to the full decoder, as does
  // a cut-off pair. Example: D1 91 gives (0x11 << 6) | 0x11 = 0x451, "ё".
  if (c0 >= 0xC2 && c0 <= 0xDF && i + 1 < s.size()) {
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c1 & 0xC0) == 0x80) {
      *length = 2;
      return ((c0 & 0x1F) << 6) | (c1 & 0x3F);
    }
  }
  return res::DecodeChar(s, i, length);
}

// The lower-case bytes of a word as Split reads it: in a buffer on the
// stack, the bytes of a longer word going on in `spill`.
class LowerBytes {
 public:
  void Put(char32_t u) {
    // Four bytes is the longest UTF-8 sequence, so the check before writing keeps every branch
    // inside the buffer.
    if (used_ + 4 > kBuffer) {
      spill_.append(buffer_, used_);
      used_ = 0;
    }
    if (u < 0x80) {
      buffer_[used_++] = static_cast<char>(u);
    } else if (u < 0x800) {
      buffer_[used_++] = static_cast<char>(0xC0 | (u >> 6));
      buffer_[used_++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      used_ += static_cast<std::size_t>(text::EncodeUtf8(u, buffer_ + used_));
    }
  }
  // Moves the bytes put so far to `out` and starts a new word.
  void Take(std::string& out) {
    if (spill_.empty()) {
      out.assign(buffer_, used_);
    } else {
      spill_.append(buffer_, used_);
      out = std::move(spill_);
      // A moved-from string has unspecified contents; without the clear the next word could begin
      // with leftovers.
      spill_.clear();
    }
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBuffer = 128;
  char buffer_[kBuffer];
  std::size_t used_ = 0;
  std::string spill_;
};

}  // namespace

// Unlike Split, this leaves joining marks as they are: U+2019 stays, where Split writes a plain
// apostrophe.
std::string Lower(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size();) {
    std::size_t len = 1;
    const int cp = res::DecodeChar(word, i, &len);
    if (cp < 0) {
      out.push_back(word[i]);
    } else {
      text::AppendUtf8(out, Classify(cp).lower);
    }
    i += len;
  }
  return out;
}

void Split(std::string_view text, std::vector<Word>& out) {
  out.clear();
  out.reserve(text.size() / 6 + 16);
  // The collapsed shape, its first kShape characters: those are all it keeps.
  constexpr std::size_t kShape = 8;
  char shape[kShape];
  std::size_t shape_length = 0;
  char shape_last = 0;
  std::size_t i = 0;
  int quote_depth = 0;
  std::size_t quoted_words = 0;
  bool sentence = true;
  bool plain_quote_open = false;
  bool line = true;  // a line begins at the next word
  LowerBytes lower;
  while (i < text.size()) {
    std::size_t len = 1;
    int cp = Decode(text, i, &len);
    Char c = Classify(cp);
    if (c.kind == kSpaceChar) {
      if (cp == '\n') line = true;
      i += len;
      continue;
    }
    Word w;
    w.begin = i;
    shape_length = 0;
    shape_last = 0;
    std::uint16_t flags = 0;
    int letters = 0, uppers = 0, lowers = 0, dots = 0;
    bool first_upper = false;
    auto add = [&](const Char& ch) {
      lower.Put(ch.lower);
      // Runs of one shape collapse: "Путин" gives "Xx", "Нью-Йорк" gives "Xx-Xx", "2024" gives
      // "d". The length counts on past kShape though nothing more is stored, hence the std::min
      // when hashing.
      if (shape_length == 0 || shape_last != ch.shape) {
        if (shape_length < kShape) shape[shape_length] = ch.shape;
        ++shape_length;
        shape_last = ch.shape;
      }
      if (ch.latin) flags |= kLatin;
      if (ch.cyrillic) flags |= kCyrillic;
      if (ch.kind == kDigitChar) flags |= kDigit;
      if (ch.kind == kLetterUpper || ch.kind == kLetterLower || ch.kind == kLetterOther) {
        if (letters == 0) first_upper = ch.kind == kLetterUpper;
        ++letters;
        if (ch.kind == kLetterUpper) ++uppers;
        if (ch.kind == kLetterLower) ++lowers;
      }
    };
    // A punctuation mark is a word of its own, so "..." makes three words.
    if (!IsLetterOrDigit(c.kind)) {
      add(c);
      i += len;
      flags |= kPunct;
    } else {
      add(c);
      i += len;
      while (i < text.size()) {
        std::size_t l2 = 1;
        const int cp2 = Decode(text, i, &l2);
        const Char c2 = Classify(cp2);
        if (IsLetterOrDigit(c2.kind)) {
          add(c2);
          i += l2;
          continue;
        }
        // A connector joins only when a letter or digit follows at once: "из-за" is one word, but
        // the dot in "Москва." is left for the next round.
        if (cp2 >= 0 && IsConnector(static_cast<char32_t>(cp2)) && i + l2 < text.size()) {
          std::size_t l3 = 1;
          const int cp3 = Decode(text, i + l2, &l3);
          if (IsLetterOrDigit(Classify(cp3).kind)) {
            const char32_t u = static_cast<char32_t>(cp2);
            Char conn = c2;
            if (u == '.') {
              flags |= kDot;
              ++dots;
            } else if (u == '\'' || u == 0x2019) {
              // Variants of the apostrophe and hyphen become one character, so spellings that
              // differ only there share a hash. The word's begin and end still count bytes of the
              // original text.
              conn.lower = '\'';
              conn.shape = '\'';
            } else {
              flags |= kHyphen;
              conn.lower = '-';
              conn.shape = '-';
            }
            add(conn);
            i += l2;
            continue;
          }
        }
        break;
      }
      // Two capitals are required, so a lone "В" gets neither kUpper nor kTitle, only kSingle.
      // "В.В" gets both kUpper and kSingle.
      if (letters > 0 && lowers == 0 && uppers >= 2) flags |= kUpper;
      if (letters > 0 && first_upper && lowers > 0) flags |= kTitle;
      if (letters > 0 && uppers == 0) flags |= kLower;
      // Initials: upper-case letters one by one, joined by dots ("В", "В.В").
      if (letters == uppers && letters == dots + 1 && (flags & kDigit) == 0) flags |= kSingle;
    }
    w.end = i;
    lower.Take(w.lower);
    w.hash = FormHash(w.lower);
    w.shape = FormHash(std::string_view(shape, std::min(shape_length, kShape)));
    // Quotation marks: «» nest, a straight quote opens or closes.
    const std::string_view lw = w.lower;
    if (lw == "«" || lw == "„" || lw == "“") {
      ++quote_depth;
      quoted_words = 0;
    } else if (lw == "»" || lw == "”") {
      // A stray closing mark must not take the depth below zero, or the next opening mark would go
      // unnoticed.
      if (quote_depth > 0) --quote_depth;
    } else if (lw == "\"") {
      plain_quote_open = !plain_quote_open;
      quoted_words = 0;
    } else if (quote_depth > 0 || plain_quote_open) {
      // Punctuation inside the quotes counts too. The 31st word ends the quotation and is itself
      // not marked.
      if (++quoted_words > kMaxQuoted) {
        quote_depth = 0;
        plain_quote_open = false;
      } else {
        flags |= kQuoted;
      }
    }
    if (line) {
      flags |= kLineStart;
      // A new line starts a sentence even when the one before had no closing mark, as with
      // headings.
      sentence = true;
      line = false;
    }
    if ((flags & kPunct) == 0) {
      if (sentence) flags |= kSentence;
      sentence = false;
    } else if (IsSentenceEnd(lw)) {
      // "В. Путин": a dot after an initial ends no sentence.
      sentence = !(lw == "." && !out.empty() && (out.back().flags & kSingle) != 0);
    } else if (!IsOpening(lw)) {
      // Only opening marks let a pending sentence start through: in ". «Он" the word still gets
      // kSentence, after a comma it does not.
      sentence = false;
    }
    w.flags = flags;
    // The move comes last because lw views w.lower and would dangle after it.
    out.push_back(std::move(w));
  }
}

// Steps back over continuation bytes (10xxxxxx) to each lead byte, so no character is split: the
// last 2 of "пургина" are "на", four bytes. A shorter string comes back whole. The result views
// the caller's bytes and must not outlive them.
std::string_view LastChars(std::string_view s, std::size_t n) {
  std::size_t i = s.size();
  while (i > 0 && n > 0) {
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    --n;
  }
  return s.substr(i);
}

std::string_view FirstChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return s.substr(0, i);
}

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes, one for each character in well-formed UTF-8.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace lexora::ner
