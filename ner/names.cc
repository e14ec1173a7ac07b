#include "ner/names.h"

#include <algorithm>

namespace lexora::ner {

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// s without its last n bytes, then `add`.
std::string Replace(std::string_view s, std::size_t n, std::string_view add) {
  std::string r(s.substr(0, s.size() - n));
  r.append(add);
  return r;
}

std::vector<std::string> Parts(std::string_view name) {
  const std::vector<std::string_view> words = NameWords(name);
  return {words.begin(), words.end()};
}

// The parts (strings or string views) joined by sep, into `out`.
template <class Parts>
void JoinInto(const Parts& parts, char sep, std::string& out) {
  out.clear();
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back(sep);
    out.append(p);
  }
}

template <class Parts>
std::string Join(const Parts& parts, char sep) {
  std::string r;
  JoinInto(parts, sep, r);
  return r;
}

bool SameName(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameWord(a[i], b[i])) return false;
  }
  return true;
}

bool IsQuote(std::string_view w) {
  return w == "«" || w == "»" || w == "\"" || w == "„" || w == "“" || w == "”";
}

bool LooksPatronymic(std::string_view w) {
  for (std::string_view end : {"вич", "вича", "вичу", "вичем", "виче", "вна", "вны", "вне", "вну",
                               "вной", "ична", "ичны", "ичне", "ичну", "ичной", "ьич", "ьича"}) {
    if (EndsWith(w, end) && w.size() > end.size() + 4) return true;
  }
  return false;
}

bool LooksAdjective(std::string_view w) {
  for (std::string_view end : {"ый", "ий", "ой", "ая", "ое", "ые", "ие"}) {
    if (EndsWith(w, end)) return true;
  }
  return false;
}

bool IsVowel(std::string_view ch) {
  for (std::string_view v : {"а", "е", "и", "о", "у", "ы", "э", "ю", "я", "ь", "й"}) {
    if (ch == v) return true;
  }
  return false;
}

// Calls visit(reading) with the readings of the words, each word as written
// or as one of its first three other lemmas, the words as written first,
// until visit returns true (then true) or `limit` readings were tried.
template <class Visit>
bool ForEachReading(const word::forms::Index& forms, const std::vector<std::string>& parts,
                    int limit, Visit&& visit) {
  // Views of the parts and of the dictionary's lemmas, both of which
  // outlive the walk.
  std::vector<std::vector<std::string_view>> options;
  for (const auto& p : parts) {
    std::vector<std::string_view> o{p};
    const auto lemmas = forms.Lemmas(p);
    for (std::size_t k = 0; k < lemmas.size() && o.size() < 4; ++k) {
      if (lemmas[k] != p) o.emplace_back(lemmas[k]);
    }
    options.push_back(std::move(o));
  }
  std::vector<std::size_t> pick(parts.size(), 0);
  std::vector<std::string_view> chosen;
  for (int guard = 0; guard < limit; ++guard) {
    chosen.clear();
    for (std::size_t i = 0; i < pick.size(); ++i) chosen.push_back(options[i][pick[i]]);
    if (visit(chosen)) return true;
    std::size_t k = 0;
    while (k < pick.size() && ++pick[k] == options[k].size()) pick[k++] = 0;
    if (k == pick.size()) break;
  }
  return false;
}

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Three common characters take at least three common bytes: most pairs
  // part here, before their characters are counted.
  if (a.size() < 3 || b.size() < 3 || a.substr(0, 3) != b.substr(0, 3)) return false;
  const std::size_t la = CharCount(a), lb = CharCount(b);
  const std::size_t longer = std::max(la, lb);
  if (std::min(la, lb) < 3) return false;
  std::size_t common = 0;  // characters
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    if ((static_cast<unsigned char>(a[i]) & 0xC0) != 0x80) ++common;
    ++i;
  }
  // A cut inside a character counts that character as different.
  if (i < a.size() && i < b.size() && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --common;
  return common >= 3 && common + 2 >= longer;
}

std::vector<std::string_view> NameWords(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < name.size()) {
    const std::size_t j = std::min(name.find(' ', i), name.size());
    if (j > i) words.push_back(name.substr(i, j - i));
    i = j + 1;
  }
  return words;
}

bool SamePerson(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> wa = NameWords(a), wb = NameWords(b);
  const auto& shorter = wa.size() <= wb.size() ? wa : wb;
  const auto& longer = wa.size() <= wb.size() ? wb : wa;
  return std::all_of(shorter.begin(), shorter.end(), [&longer](std::string_view w) {
    return std::any_of(longer.begin(), longer.end(),
                       [w](std::string_view v) { return SameWord(w, v); });
  });
}

std::string Namer::FirstName(std::string_view lower, bool* female) const {
  std::string best(lower);
  std::uint32_t classes = model_.Classes(lower);
  const auto lemmas = forms_.Lemmas(lower);
  bool is_lemma = lemmas.empty();
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    if (lemmas[k] == lower) is_lemma = true;
  }
  if (!is_lemma || (classes & kFirstName) == 0) {
    for (std::size_t k = 0; k < lemmas.size(); ++k) {
      const std::uint32_t c = model_.Classes(lemmas[k]);
      if ((c & kFirstName) != 0) {
        best.assign(lemmas[k]);
        classes = c;
        break;
      }
    }
  }
  *female = (classes & kFemale) != 0 && (classes & kMale) == 0;
  return best;
}

// gender: 1 a man, 2 a woman, 0 unknown. declined: the first name beside it
// is not in the nominative, so neither is the surname.
std::string Namer::Surname(std::string_view s, int gender, bool declined) const {
  if (const std::size_t dash = s.find('-'); dash != std::string_view::npos && dash > 0) {
    return Surname(s.substr(0, dash), gender, declined) + "-" +
           Surname(s.substr(dash + 1), gender, declined);
  }
  // A surname the dictionary knows: its lemma, in the person's gender.
  const auto lemmas = forms_.Lemmas(s);
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    const std::string_view lemma = lemmas[k];
    if ((model_.Classes(lemma) & (kSurname | kKnownPerson)) == 0) continue;
    if (gender == 2) {
      for (std::string_view end : {"ов", "ев", "ёв", "ин", "ын"}) {
        if (EndsWith(lemma, end)) return std::string(lemma) + "а";
      }
      if (EndsWith(lemma, "ий") && (EndsWith(lemma, "ский") || EndsWith(lemma, "цкий"))) {
        return Replace(lemma, 4, "ая");
      }
      return std::string(s);
    }
    if (gender == 0 && !declined && lemma != s) {
      // "Иванова" alone: a woman or a man in the genitive; the lemma wins
      // only for forms no woman's name takes.
      bool feminine = false;
      for (std::string_view end : {"ова", "ева", "ина", "ына", "ская", "цкая"}) {
        if (EndsWith(s, end)) feminine = true;
      }
      if (feminine) return std::string(s);
    }
    return std::string(lemma);
  }
  // An unknown surname by its paradigm.
  if (gender == 2) {
    for (std::string_view end : {"ской", "цкой", "скую", "цкую"}) {
      if (EndsWith(s, end)) return Replace(s, 4, "ая");
    }
    for (std::string_view end : {"овой", "евой", "иной", "ыной"}) {
      if (EndsWith(s, end)) return Replace(s, 4, "а");
    }
    if (declined) {
      for (std::string_view end : {"ову", "еву", "ину", "ыну"}) {
        if (EndsWith(s, end)) return Replace(s, 2, "а");
      }
    }
    return std::string(s);
  }
  for (std::string_view end : {"ского", "скому", "цкого", "цкому"}) {
    if (EndsWith(s, end)) return Replace(s, end.size(), "") + std::string(end.substr(0, 4)) + "ий";
  }
  for (std::string_view end : {"ским", "ском", "цким", "цком"}) {
    if (EndsWith(s, end) && (gender == 1 || declined)) {
      return Replace(s, end.size(), "") + std::string(end.substr(0, 4)) + "ий";
    }
  }
  for (std::string_view stem : {"ов", "ев", "ёв", "ин", "ын"}) {
    for (std::string_view end : {"ым", "ом", "а", "у", "е"}) {
      if (!EndsWith(s, std::string(stem) + std::string(end))) continue;
      // "-ым", "-ом" only a man takes; "-а", "-у", "-е" also a woman.
      if (end == "ым" || end == "ом" || gender == 1 || declined) {
        return Replace(s, end.size(), "");
      }
    }
  }
  if (gender == 1 && declined) {
    // A foreign surname ending in a consonant: "Хаммонда" -> "хаммонд".
    for (std::string_view end : {"ом", "ем", "а", "у", "е", "я", "ю"}) {
      if (!EndsWith(s, end) || CharCount(s) < CharCount(end) + 3) continue;
      const std::string_view stem = s.substr(0, s.size() - end.size());
      if (IsVowel(LastChars(stem, 1))) continue;
      if (end == "я" || end == "ю") return std::string(stem) + "ь";
      return std::string(stem);
    }
  }
  return std::string(s);
}

std::string Namer::Person(std::span<const Word> words, const Span& span) const {
  std::vector<std::string> parts;
  for (std::size_t i = span.first; i < span.last; ++i) {
    const Word& w = words[i];
    if ((w.flags & (kPunct | kSingle)) != 0) continue;
    std::string_view lower = w.lower;
    if (const std::size_t dot = lower.rfind('.'); dot != std::string_view::npos) {
      lower = lower.substr(dot + 1);  // "В.В.Путин"
    }
    if (CharCount(lower) < 2) continue;
    parts.emplace_back(lower);
  }
  if (parts.size() >= 2) {
    std::vector<std::string> kept{parts[0]};
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::uint32_t c = model_.Classes(parts[i]);
      const bool patronymic =
          ((c & kPatronymic) != 0 && (c & kSurname) == 0) || LooksPatronymic(parts[i]);
      if (!(patronymic && (i + 1 < parts.size() || parts.size() == 2))) kept.push_back(parts[i]);
    }
    parts = std::move(kept);
  }
  if (parts.empty()) return {};
  // A ruler's name and number: "Тутмоса III" -> "тутмос iii", a name that
  // no dictionary knows read as a man's in an oblique case.
  if (parts.size() == 2 && parts[1].size() >= 2 &&
      parts[1].find_first_not_of("ivxlc") == std::string::npos) {
    bool female = false;
    std::uint32_t c = model_.Classes(parts[0]);
    const auto lemmas = forms_.Lemmas(parts[0]);
    for (std::size_t k = 0; k < lemmas.size(); ++k) c |= model_.Classes(lemmas[k]);
    const std::string name =
        (c & kFirstName) != 0 ? FirstName(parts[0], &female) : Surname(parts[0], 1, true);
    return name + " " + parts[1];
  }
  if (parts.size() == 1) {
    const std::string& p = parts[0];
    const std::uint32_t c = model_.Classes(p);
    bool female = false;
    if ((c & kFirstName) != 0 && (c & kSurname) == 0) return FirstName(p, &female);
    return Surname(p, 0, false);
  }
  bool female = false;
  std::string first = parts[0];
  int gender = 0;
  bool declined = false;
  std::uint32_t first_classes = model_.Classes(first);
  for (const auto& l : {first}) {
    const auto lemmas = forms_.Lemmas(l);
    for (std::size_t k = 0; k < lemmas.size(); ++k) first_classes |= model_.Classes(lemmas[k]);
  }
  if ((first_classes & (kFirstName | kForeignName)) != 0) {
    first = FirstName(parts[0], &female);
    gender = female ? 2 : 1;
    if ((first_classes & (kFemale | kMale)) == 0) gender = 0;
    declined = first != parts[0];
  }
  std::vector<std::string> out{first};
  for (std::size_t i = 1; i < parts.size(); ++i) out.push_back(Surname(parts[i], gender, declined));
  return Join(out, ' ');
}

std::string Namer::SchemaName(const std::vector<std::string>& parts,
                              std::initializer_list<std::string_view> labels,
                              std::string_view* label) const {
  if (parts.empty() || parts.size() > 4) return {};
  std::string name, key;
  ForEachReading(forms_, parts, 256, [&](const std::vector<std::string_view>& chosen) {
    JoinInto(chosen, '_', key);
    const word::SchemaEntry* e = schema_.Entry(key);
    if (e == nullptr) return false;
    for (const auto l : e->labels) {
      for (const auto want : labels) {
        if (l != want) continue;
        if (label != nullptr) *label = want;
        name = e->forms.empty() ? Join(chosen, ' ') : std::string(e->forms[0]);
        std::replace(name.begin(), name.end(), '_', ' ');
        return true;
      }
    }
    return false;
  });
  return name;
}

std::string Namer::Place(std::span<const Word> words, const Span& span, List* list) const {
  std::vector<std::string> parts;
  for (std::size_t i = span.first; i < span.last; ++i) {
    if ((words[i].flags & kPunct) != 0) continue;
    parts.push_back(words[i].lower);
  }
  *list = List::kGeo;
  if (parts.empty()) return {};
  std::string_view label;
  if (std::string name = SchemaName(parts, {"=страна", "=гео"}, &label); !name.empty()) {
    if (label == "=страна") *list = List::kCountries;
    return name;
  }
  // The gazetteer: each word as written or as a lemma.
  if (parts.size() <= 3) {
    std::string spaced;
    if (ForEachReading(forms_, parts, 64, [&](const std::vector<std::string_view>& chosen) {
          JoinInto(chosen, ' ', spaced);
          return gazetteer_.Get(spaced) != nullptr;
        })) {
      return spaced;
    }
  }
  if (parts.size() == 1 && (words[span.first].flags & (kUpper | kLatin)) == 0) {
    const auto lemmas = forms_.Lemmas(parts[0]);
    for (std::size_t k = 0; k < lemmas.size(); ++k) {
      if ((model_.Classes(lemmas[k]) & (kGeoName | kTown | kGazetteer | kCountry)) != 0) {
        return std::string(lemmas[k]);
      }
    }
  }
  return Join(parts, ' ');
}

std::string Namer::Organisation(std::span<const Word> words, const Span& span, List* list) const {
  std::vector<std::string> parts;
  std::size_t first_word = span.last;
  // A name in quotes is the name without its descriptor: "ОАО «Газпром»".
  bool quoted = false;
  for (std::size_t i = span.first; i < span.last; ++i) quoted |= (words[i].flags & kQuoted) != 0;
  for (std::size_t i = span.first; i < span.last; ++i) {
    const Word& w = words[i];
    if (IsQuote(w.lower)) continue;
    if (quoted && (w.flags & kQuoted) == 0) continue;
    if ((w.flags & kPunct) != 0 && (parts.empty() || i + 1 == span.last)) continue;
    if (first_word == span.last) first_word = i;
    parts.push_back(w.lower);
  }
  *list = List::kOrg;
  if (parts.empty()) return {};
  if (std::string name = SchemaName(parts, {"=орг"}, nullptr); !name.empty()) return name;
  // A country or place acting as a body ("США заявили") is where a reader
  // looks for it: under countries and places. (No such name is longer than
  // three words or begins with a body's head.)
  std::string_view label;
  if (parts.size() <= 3 && (model_.Classes(parts[0]) & kOrgHead) == 0) {
    if (std::string name = SchemaName(parts, {"=страна", "=гео"}, &label); !name.empty()) {
      *list = label == "=страна" ? List::kCountries : List::kGeo;
      return name;
    }
  }
  // Abbreviations and Latin names stay as written; the first word of the rest
  // goes to the nominative when it is a noun.
  if ((words[first_word].flags & (kUpper | kLatin | kDigit)) != 0) return Join(parts, ' ');
  const auto lemmas = forms_.Lemmas(parts[0]);
  bool is_lemma = lemmas.empty();
  for (std::size_t k = 0; k < lemmas.size(); ++k) is_lemma |= lemmas[k] == parts[0];
  if (!is_lemma && !LooksAdjective(lemmas[0]) && CharCount(lemmas[0]) >= 3 &&
      SameWord(lemmas[0], parts[0])) {
    parts[0] = lemmas[0];
  }
  return Join(parts, ' ');
}

std::string Namer::Normalise(std::span<const Word> words, const Span& span, List* list) const {
  switch (span.type) {
    case Type::kPerson:
      *list = List::kPeople;
      return Person(words, span);
    case Type::kOrganisation:
      return Organisation(words, span, list);
    case Type::kPlace:
      return Place(words, span, list);
  }
  return {};
}

std::vector<Named> Namer::NormaliseAll(std::span<const Word> words,
                                       std::span<const Span> spans) const {
  std::vector<Named> names(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    names[i].name = Normalise(words, spans[i], &names[i].list);
  }
  return names;
}

namespace {

// The words of a text by their first three characters (all of a shorter
// word): two words SameWord calls the same share them, so a name's word is
// compared with the few words of its group, not with the whole text.
class WordGroups {
 public:
  explicit WordGroups(std::span<const Word> words)
      : words_(words), keys_(words.size()), next_(words.size(), kEnd) {
    std::size_t size = 16;
    while (size < words.size() * 2) size *= 2;
    heads_.assign(size, kEnd);
    mask_ = size - 1;
    // Last word first, so that each group lists its words in text order.
    for (std::size_t i = words.size(); i-- > 0;) {
      keys_[i] = FirstChars(words[i].lower, 3);
      std::uint32_t& head = Head(keys_[i]);
      next_[i] = head;
      head = static_cast<std::uint32_t>(i);
    }
  }

  // Calls visit(i) for each word i that SameWord calls the same as w.
  template <class Visit>
  void ForEachSame(std::string_view w, Visit&& visit) const {
    const std::string_view key = FirstChars(w, 3);
    for (std::size_t s = FormHash(key) & mask_; heads_[s] != kEnd; s = (s + 1) & mask_) {
      if (keys_[heads_[s]] != key) continue;
      for (std::uint32_t i = heads_[s]; i != kEnd; i = next_[i]) {
        if (SameWord(words_[i].lower, w)) visit(static_cast<std::size_t>(i));
      }
      return;
    }
  }

 private:
  static constexpr std::uint32_t kEnd = ~std::uint32_t{0};

  std::uint32_t& Head(std::string_view key) {
    std::size_t s = FormHash(key) & mask_;
    while (heads_[s] != kEnd && keys_[heads_[s]] != key) s = (s + 1) & mask_;
    return heads_[s];
  }

  std::span<const Word> words_;
  std::vector<std::string_view> keys_;  // each word's first three characters
  std::vector<std::uint32_t> heads_;  // the first word of each group
  std::size_t mask_ = 0;
  std::vector<std::uint32_t> next_;  // the next word of the same group
};

}  // namespace

void Namer::Merge(std::span<const Word> words, std::span<const Span> spans, NameLists& lists,
                  std::vector<Mention>* added) const {
  Merge(words, spans, NormaliseAll(words, spans), lists, added);
}

void Namer::Merge(std::span<const Word> words, std::span<const Span> spans,
                  std::span<const Named> names, NameLists& lists,
                  std::vector<Mention>* added) const {
  struct Found {
    List list;
    std::string name;
    std::vector<std::string> parts;
    const Span* span;
  };
  std::vector<Found> found;
  for (std::size_t i = 0; i < spans.size() && i < names.size(); ++i) {
    const std::string& name = names[i].name;
    if (name.empty() || CharCount(name) < 2) continue;
    found.push_back({names[i].list, name, Parts(name), &spans[i]});
  }
  auto list_of = [&](List l) -> std::vector<std::string>& {
    switch (l) {
      case List::kPeople:
        return lists.people;
      case List::kOrg:
        return lists.org;
      case List::kCountries:
        return lists.countries;
      case List::kGeo:
        return lists.geo;
    }
    return lists.geo;
  };
  const WordGroups groups(words);
  // Whether the text writes the first name right before the surname.
  auto written = [&](const std::vector<std::string>& parts) {
    bool seen = false;
    groups.ForEachSame(parts.front(), [&](std::size_t i) {
      for (std::size_t j = i + 1; !seen && j < words.size() && j <= i + 3; ++j) {
        seen = SameWord(words[j].lower, parts.back());
      }
    });
    return seen;
  };

  // People the schema gave from a bare surname that another bearer in the
  // text (or a second person of the schema's) claims.
  std::vector<std::vector<std::string>> schema_parts;
  schema_parts.reserve(lists.people.size());
  for (const auto& p : lists.people) schema_parts.push_back(Parts(p));
  std::vector<const std::vector<std::string>*> full;
  for (const auto& parts : schema_parts) {
    if (parts.size() >= 2) full.push_back(&parts);
  }
  for (const auto& f : found) {
    if (f.list == List::kPeople && f.parts.size() >= 2) full.push_back(&f.parts);
  }
  // A word of a schema person that the text writes only in lower case, or
  // a common word that is no name and that the text never capitalises, is
  // no name there ("лариса долина" from "долина", "порошенко глава").
  auto stray = [&](const std::string& part) {
    bool capital = false, lower = false;
    groups.ForEachSame(part, [&](std::size_t i) {
      if ((words[i].flags & (kTitle | kUpper)) != 0) capital = true;
      if ((words[i].flags & kLower) != 0) lower = true;
    });
    if (capital) return false;
    if (lower) return true;
    const std::uint32_t c = model_.Classes(part);
    return (c & (kFirstName | kSurname | kKnownPerson | kForeignName | kPatronymic)) == 0 &&
           !forms_.Lemmas(part).empty();
  };
  std::vector<std::string> people;
  std::vector<std::vector<std::string>> held_parts;  // of the names in any list
  std::vector<const std::vector<std::string>*> full_people;  // listed, of two words or more
  for (std::size_t k = 0; k < lists.people.size(); ++k) {
    const auto& parts = schema_parts[k];
    bool drop = false;
    for (const auto& part : parts) drop |= stray(part);
    if (parts.size() >= 2 && !written(parts)) {
      for (const auto* q : full) {
        if (SameWord(q->back(), parts.back()) && !SameWord(q->front(), parts.front())) drop = true;
      }
    }
    if (drop) continue;
    people.push_back(std::move(lists.people[k]));
    held_parts.push_back(parts);
    if (parts.size() >= 2) full_people.push_back(&parts);
  }
  lists.people = std::move(people);
  for (const auto* l : {&lists.org, &lists.countries, &lists.geo}) {
    for (const auto& n : *l) held_parts.push_back(Parts(n));
  }

  // Whether any list already holds the name (in other cases too).
  auto held = [&](const std::vector<std::string>& parts) {
    for (const auto& h : held_parts) {
      if (SameName(h, parts)) return true;
    }
    return false;
  };
  auto add = [&](const Found& f) {
    list_of(f.list).push_back(f.name);
    held_parts.push_back(f.parts);
    if (added != nullptr) added->push_back({f.list, f.name, f.span->begin, f.span->end});
  };
  // Full names first, so that a lone word finds the full name it belongs to.
  for (const auto& f : found) {
    if (f.list == List::kPeople && f.parts.size() < 2) continue;
    if (held(f.parts)) continue;
    add(f);
    if (f.list == List::kPeople) full_people.push_back(&f.parts);
  }
  for (const auto& f : found) {
    if (f.list != List::kPeople || f.parts.size() >= 2) continue;
    bool resolved = held(f.parts);
    for (const auto* parts : full_people) {
      for (const auto& part : *parts) resolved |= SameWord(part, f.parts[0]);
    }
    if (!resolved) add(f);
  }
  for (auto* l : {&lists.people, &lists.org, &lists.countries, &lists.geo}) {
    std::sort(l->begin(), l->end());
    l->erase(std::unique(l->begin(), l->end()), l->end());
  }
}

}  // namespace lexora::ner
