#include "miner/mentions.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

namespace lexora::miner {

namespace {

// Matches of one name beyond this many are not reported: every listed name
// keeps its first mentions, and a hostile text cannot make the answer huge.
constexpr std::size_t kMaxPerName = 1000;
// The most words of a name that are matched; longer names are not looked for.
constexpr std::size_t kMaxParts = 8;
// The most characters between two words of one name.
constexpr std::size_t kMaxGap = 3;

// One character of the field as a reader sees it, with where it stands in the
// field as sent (code points and bytes; a character reference spans several).
struct Unit {
  char32_t c;
  std::size_t cp_begin, cp_end, byte_begin, byte_end;
};

// The code point at `i` and its length in bytes; each byte that starts no
// valid sequence is U+FFFD of length 1.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  std::size_t n = 0;
  char32_t cp = 0, min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (i + n > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, n};
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view lower) {
  if (s.size() - at < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k) {
    if (AsciiLower(s[at + k]) != lower[k]) return false;
  }
  return true;
}

// The character references a news page uses in its text; any other one reads
// as the characters it is written with.
char32_t NamedReference(std::string_view name) {
  static const std::map<std::string_view, char32_t> kNames = {
      {"amp", U'&'},       {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},
      {"apos", U'\''},     {"nbsp", 0xA0},     {"laquo", 0xAB},    {"raquo", 0xBB},
      {"mdash", 0x2014},   {"ndash", 0x2013},  {"hellip", 0x2026}, {"shy", 0xAD},
      {"thinsp", 0x2009},  {"ensp", 0x2002},   {"emsp", 0x2003},   {"laquo", 0xAB},
      {"bdquo", 0x201E},   {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"lsquo", 0x2018},
      {"rsquo", 0x2019},   {"copy", 0xA9},     {"reg", 0xAE},      {"deg", 0xB0},
  };
  const auto it = kNames.find(name);
  return it == kNames.end() ? 0 : it->second;
}

// Calls unit(Unit) for every character a reader sees and brk() where a tag
// stands, in field order.
template <class OnUnit, class OnBreak>
void Scan(std::string_view s, bool is_html, OnUnit unit, OnBreak brk) {
  std::size_t i = 0, cp = 0;
  // Moves past bytes [i, to) that are not read, counting their code points.
  const auto skip_to = [&](std::size_t to) {
    while (i < to) {
      i += DecodeUtf8(s, i).second;
      ++cp;
    }
  };
  while (i < s.size()) {
    const char c = s[i];
    if (is_html && c == '<' && i + 1 < s.size() &&
        (IsAsciiAlpha(s[i + 1]) || s[i + 1] == '/' || s[i + 1] == '!' || s[i + 1] == '?')) {
      brk();
      if (StartsWithNoCase(s, i, "<!--")) {
        const std::size_t close = s.find("-->", i + 4);
        skip_to(close == std::string_view::npos ? s.size() : close + 3);
        continue;
      }
      // The tag, up to its '>' outside quoted attribute values.
      std::size_t k = i + 1;
      char quote = 0;
      for (; k < s.size(); ++k) {
        if (quote) {
          if (s[k] == quote) quote = 0;
        } else if (s[k] == '"' || s[k] == '\'') {
          quote = s[k];
        } else if (s[k] == '>') {
          break;
        }
      }
      const bool raw = StartsWithNoCase(s, i, "<script") || StartsWithNoCase(s, i, "<style");
      const std::string_view end_tag = StartsWithNoCase(s, i, "<script") ? "</script" : "</style";
      skip_to(std::min(s.size(), k + 1));
      if (raw) {
        std::size_t close = i;
        while (close < s.size() && !StartsWithNoCase(s, close, end_tag)) ++close;
        skip_to(close);
      }
      continue;
    }
    if (is_html && c == '&') {
      std::size_t k = i + 1;
      char32_t ref = 0;
      if (k < s.size() && s[k] == '#') {
        ++k;
        const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
        if (hex) ++k;
        const std::size_t digits = k;
        std::uint32_t v = 0;
        while (k < s.size() && k - digits < 8 &&
               (hex ? std::isxdigit(static_cast<unsigned char>(s[k])) : std::isdigit(static_cast<unsigned char>(s[k])))) {
          const char d = AsciiLower(s[k]);
          v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
          ++k;
        }
        if (k > digits) ref = v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) ? 0xFFFD : v;
      } else {
        while (k < s.size() && k - i <= 8 && (IsAsciiAlpha(s[k]) || std::isdigit(static_cast<unsigned char>(s[k])))) ++k;
        ref = NamedReference(s.substr(i + 1, k - i - 1));
      }
      if (ref != 0) {
        if (k < s.size() && s[k] == ';') ++k;
        const std::size_t begin = i, cp_begin = cp;
        skip_to(k);
        unit(Unit{ref, cp_begin, cp, begin, i});
        continue;
      }
    }
    const auto [code, len] = DecodeUtf8(s, i);
    unit(Unit{code, cp, cp + 1, i, i + len});
    i += len;
    ++cp;
  }
}

// Lower case with ё read as е; 0 for a mark that a word keeps but a match
// does not see (a stress accent).
char32_t Fold(char32_t c) {
  if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) return 0;
  c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return c == 0x451 ? 0x435 : c;
}

bool IsWordChar(char32_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK;
}

// What may stand between two words of one name.
bool IsJoiner(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == U'-' || c == 0x2010 || c == 0x2011 ||
         c == U'.' || c == U'\'' || c == 0x2019 || c == U'&' || c == 0xAD;
}

struct Word {
  std::u32string folded;
  std::size_t cp_begin = 0, cp_end = 0, byte_begin = 0, byte_end = 0;
  bool joined = false;  // only joiners, and no tag, since the word before
};

// A name word's stem length and how many letters may follow the stem.
std::size_t StemLength(std::size_t n) { return n <= 3 ? n : n <= 5 ? n - 1 : n - 2; }
std::size_t MaxEnding(std::size_t n) { return n <= 3 ? 2 : 4; }

bool WordMatches(const std::u32string& part, const std::u32string& word) {
  const std::size_t stem = StemLength(part.size());
  return word.size() >= stem && word.size() <= stem + MaxEnding(part.size()) &&
         std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(stem), word.begin());
}

// One way to write a listed name: its folded words.
struct Variant {
  std::size_t name;  // index into the names
  std::vector<std::u32string> parts;
};

std::vector<std::u32string> Parts(std::string_view name) {
  std::vector<std::u32string> parts(1);
  for (std::size_t i = 0; i < name.size();) {
    const auto [c, len] = DecodeUtf8(name, i);
    i += len;
    if (IsWordChar(c)) {
      if (const char32_t f = Fold(c)) parts.back().push_back(f);
    } else if (!parts.back().empty()) {
      parts.emplace_back();
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

// Looks keys up by view, so that a word's stem is not copied per lookup.
struct U32Hash {
  using is_transparent = void;
  std::size_t operator()(std::u32string_view s) const noexcept {
    return std::hash<std::u32string_view>{}(s);
  }
};

struct Candidate {
  std::size_t rank, name, cp_begin, cp_end, byte_begin, byte_end;
};

}  // namespace

std::vector<Mention> FindMentions(std::string_view field, bool is_html, std::span<const Name> names) {
  // The variants, indexed by the stem of their last word.
  std::vector<Variant> variants;
  for (std::size_t n = 0; n < names.size(); ++n) {
    std::vector<std::u32string> parts = Parts(names[n].name);
    if (parts.empty() || parts.size() > kMaxParts) continue;
    if (names[n].kind == NameKind::kPerson && parts.size() > 1) variants.push_back({n, {parts.back()}});
    variants.push_back({n, std::move(parts)});
  }
  std::unordered_map<std::u32string, std::vector<std::size_t>, U32Hash, std::equal_to<>> by_stem;
  std::vector<std::size_t> stem_lengths;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    const std::u32string& last = variants[v].parts.back();
    const std::size_t stem = StemLength(last.size());
    by_stem[last.substr(0, stem)].push_back(v);
    if (std::find(stem_lengths.begin(), stem_lengths.end(), stem) == stem_lengths.end()) {
      stem_lengths.push_back(stem);
    }
  }

  std::vector<Candidate> candidates;
  std::vector<std::size_t> found(names.size(), 0);
  std::array<Word, kMaxParts> ring;  // the last words, the newest at `count - 1`
  std::size_t count = 0;
  Word current;
  bool in_word = false, joinable = false;
  std::size_t gap = 0;

  const auto finish_word = [&] {
    in_word = false;
    if (current.folded.empty()) return;
    // The ring's slots keep their buffers: a word costs no allocation once
    // they have grown.
    Word& slot = ring[count % kMaxParts];
    slot.folded.assign(current.folded);
    slot.cp_begin = current.cp_begin;
    slot.cp_end = current.cp_end;
    slot.byte_begin = current.byte_begin;
    slot.byte_end = current.byte_end;
    slot.joined = current.joined;
    const Word& last = slot;
    ++count;
    for (const std::size_t stem : stem_lengths) {
      if (last.folded.size() < stem) continue;
      const auto it = by_stem.find(std::u32string_view(last.folded).substr(0, stem));
      if (it == by_stem.end()) continue;
      for (const std::size_t v : it->second) {
        const Variant& var = variants[v];
        const std::size_t n = var.parts.size();
        if (n > count || found[var.name] >= kMaxPerName) continue;
        bool ok = true;
        for (std::size_t k = 0; k < n && ok; ++k) {
          const Word& w = ring[(count - n + k) % kMaxParts];
          ok = WordMatches(var.parts[k], w.folded) && (k == 0 || w.joined);
        }
        if (!ok) continue;
        const Word& first = ring[(count - n) % kMaxParts];
        candidates.push_back({static_cast<std::size_t>(names[var.name].kind), var.name, first.cp_begin,
                              last.cp_end, first.byte_begin, last.byte_end});
        ++found[var.name];
      }
    }
  };

  Scan(
      field, is_html,
      [&](const Unit& u) {
        if (IsWordChar(u.c)) {
          if (!in_word) {
            current.folded.clear();
            current.cp_begin = u.cp_begin;
            current.byte_begin = u.byte_begin;
            current.joined = joinable && gap <= kMaxGap;
            in_word = true;
          }
          if (const char32_t f = Fold(u.c)) current.folded.push_back(f);
          current.cp_end = u.cp_end;
          current.byte_end = u.byte_end;
          return;
        }
        if (in_word) {
          finish_word();
          joinable = true;
          gap = 0;
        }
        if (!IsJoiner(u.c)) joinable = false;
        ++gap;
      },
      [&] {
        if (in_word) finish_word();
        joinable = false;
      });
  if (in_word) finish_word();

  // Earlier lists first, then longer matches, then earlier ones; a match that
  // overlaps one already taken is dropped.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.cp_end - a.cp_begin != b.cp_end - b.cp_begin) return a.cp_end - a.cp_begin > b.cp_end - b.cp_begin;
    return a.cp_begin < b.cp_begin;
  });
  std::map<std::size_t, std::size_t> taken;  // begin -> end
  std::vector<Mention> out;
  for (const Candidate& c : candidates) {
    auto next = taken.lower_bound(c.cp_begin);
    if (next != taken.end() && next->first < c.cp_end) continue;
    if (next != taken.begin() && std::prev(next)->second > c.cp_begin) continue;
    taken.emplace(c.cp_begin, c.cp_end);
    out.push_back({names[c.name].kind, names[c.name].name,
                   std::string(field.substr(c.byte_begin, c.byte_end - c.byte_begin)), c.cp_begin, c.cp_end});
  }
  std::sort(out.begin(), out.end(), [](const Mention& a, const Mention& b) { return a.start < b.start; });
  return out;
}

}  // namespace lexora::miner
