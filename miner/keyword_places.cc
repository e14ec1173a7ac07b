#include "miner/keyword_places.h"

#include <algorithm>
#include <initializer_list>

namespace lexora::miner {

namespace {

constexpr unsigned kPersonBit = 1u << static_cast<unsigned>(NameKind::kPerson);
constexpr unsigned kOrgBit = 1u << static_cast<unsigned>(NameKind::kOrg);
constexpr unsigned kCountryBit = 1u << static_cast<unsigned>(NameKind::kCountry);
constexpr unsigned kPlaceBit = 1u << static_cast<unsigned>(NameKind::kPlace);

bool OneOf(std::string_view w, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

bool StartsWithOne(std::string_view w, std::initializer_list<std::string_view> list) {
  return std::any_of(list.begin(), list.end(), [w](std::string_view p) { return w.starts_with(p); });
}

bool Opening(std::string_view w) { return OneOf(w, {"«", "„", "“", "\""}); }
bool Closing(std::string_view w) { return OneOf(w, {"»", "”", "“", "\""}); }
bool Quote(std::string_view w) { return Opening(w) || Closing(w); }

// A word of lower-case letters alone.
bool LowerWord(const ner::Word& w) {
  return (w.flags & ner::kLower) != 0 && (w.flags & (ner::kPunct | ner::kDigit)) == 0;
}

// An adjective, a participle or a word that joins two parts of a name:
// what stands between a body's head noun and the words it governs.
bool Modifier(std::string_view w) {
  if (OneOf(w, {"и", "по"})) return true;
  for (std::string_view end : {"ого", "его", "ой", "ей", "ых", "их", "ым", "им", "ом", "ем", "ую",
                               "юю", "ая", "яя", "ое", "ее", "ые", "ие", "ый", "ий"}) {
    if (w.ends_with(end)) return true;
  }
  return false;
}

// What stands between a verb that quotes a source and the source's name:
// an adjective, "в", or a word for a medium or a body ("пишет британская
// газета", "сообщили в пресс-службе").
bool Descriptor(std::string_view w) {
  return OneOf(w, {"в", "во"}) || (Modifier(w) && w != "и" && w != "по") ||
         StartsWithOne(w, {"издани", "газет", "агентств", "информагентств", "телеканал", "канал",
                           "радиостанци", "радио", "портал", "журнал", "сайт", "пресс-служб",
                           "служб", "ресурс", "таблоид", "источник", "корреспондент", "главк",
                           "ведомств", "управлени", "министерств", "прокуратур", "телеграм",
                           "блог", "эфир", "колонк", "стать"});
}

// The head of a body's name, whose words follow it in the genitive: a noun
// that names a body wherever it stands ("министерства промышленности"), or
// one that is a common word too, written with a capital ("Центр
// толерантности", not "центр города").
bool BodyHead(const ner::Word& w) {
  if (Modifier(w.lower)) return false;
  if (StartsWithOne(w.lower, {"министр", "министерств", "фонд", "комитет", "комисси",
                              "агентств", "департамент", "институт", "академи", "университет",
                              "инспекци", "музе"})) {
    return true;
  }
  return (w.flags & ner::kTitle) != 0 &&
         StartsWithOne(w.lower, {"центр", "служб", "совет", "палат", "управлени", "театр", "союз"});
}

// Whether a person's surname written `written` (lower case) and named
// `named` may be `surname`: SameWord one of the two, but a surname written
// in "-ых" or "-их" only itself.
bool SurnameForm(std::string_view written, std::string_view named, std::string_view surname) {
  if (!ner::SameWord(written, surname) && !ner::SameWord(named, surname)) return false;
  const bool fixed = written.ends_with("ых") || written.ends_with("их");
  return !fixed || written == surname;
}

}  // namespace

KeywordPlaces::KeywordPlaces(std::span<const ner::Word> words, std::span<const ner::Span> spans,
                             std::span<const ner::Named> names, const word::forms::Index& forms)
    : words_(words), starts_(words.size()) {
  for (std::size_t i = 0; i < spans.size() && i < names.size(); ++i) {
    const ner::Span& s = spans[i];
    if (s.first >= words.size() || s.last > words.size()) continue;
    Start& start = starts_[s.first];
    start.type = static_cast<unsigned char>(s.type);
    start.last = s.last;
    if (s.type != ner::Type::kPerson) continue;
    FullName full;
    for (std::size_t k = s.first; k < s.last; ++k) {
      if ((words[k].flags & ner::kPunct) == 0) full.written.push_back(words[k].lower);
    }
    full.named = ner::NameWords(names[i].name);
    if (full.written.empty() || full.named.empty()) continue;
    // The first name tells the case best; a lone surname, the surname. A
    // word that is a form of another word may be in another case.
    const std::string_view told = full.named.size() >= 2 ? full.written.front() : full.written.back();
    const auto lemmas = forms.Lemmas(told);
    bool only = true;
    for (std::size_t k = 0; k < lemmas.size(); ++k) only &= lemmas[k] == told;
    start.nominative =
        only && told == (full.named.size() >= 2 ? full.named.front() : full.named.back());
    if (full.named.size() >= 2) full_people_.push_back(std::move(full));
  }
}

std::size_t KeywordPlaces::WordFrom(std::size_t at) const {
  return static_cast<std::size_t>(
      std::lower_bound(words_.begin(), words_.end(), at,
                       [](const ner::Word& w, std::size_t a) { return w.begin < a; }) -
      words_.begin());
}

bool KeywordPlaces::Aside(std::string_view keyword, unsigned kinds, std::size_t begin,
                          std::size_t end) const {
  if (kinds == 0) {
    return BeforePerson(keyword, end) || InBodyName(begin) || AfterSourceCue(begin);
  }
  if ((kinds & (kPersonBit | kCountryBit | kPlaceBit)) == 0) return AfterSourceCue(begin);
  if (kinds == kCountryBit) return QuotedAlone(begin, end);
  return false;
}

bool KeywordPlaces::BeforePerson(std::string_view keyword, std::size_t end) const {
  const auto person = static_cast<unsigned char>(ner::Type::kPerson);
  std::size_t next = WordFrom(end);
  if (next == 0 || next >= words_.size()) return false;
  // Written as the keyword (in the nominative) or in another form.
  const std::size_t space = keyword.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? keyword : keyword.substr(space + 1);
  const bool nominative = words_[next - 1].lower == last;
  if (starts_[next].type != Start::kNone && starts_[next].type != person) {
    next = starts_[next].last;
  }
  return next < words_.size() && starts_[next].type == person &&
         starts_[next].nominative == nominative;
}

bool KeywordPlaces::AfterSourceCue(std::size_t begin) const {
  const auto cue = [this](std::size_t k) {
    const std::string_view w = words_[k].lower;
    if (OneOf(w, {"сообщает", "сообщают", "сообщил", "сообщила", "сообщило", "сообщили",
                  "сообщается", "сообщалось", "передает", "передают", "пишет", "пишут", "писал",
                  "писала", "написал",
                  "написала", "написало", "написали", "цитирует", "цитируют"})) {
      return true;
    }
    if (k == 0) return false;
    const std::string_view before = words_[k - 1].lower;
    if (before == "по") return OneOf(w, {"данным", "информации", "сообщению", "сведениям"});
    return w == "на" && OneOf(before, {"ссылкой", "ссылаясь"});
  };
  std::size_t k = WordFrom(begin);
  for (int skipped = 0; k > 0;) {
    --k;
    if (Quote(words_[k].lower)) continue;
    if (cue(k)) return true;
    if (!LowerWord(words_[k]) || !Descriptor(words_[k].lower) || ++skipped > 3) return false;
  }
  return false;
}

bool KeywordPlaces::InBodyName(std::size_t begin) const {
  std::size_t k = WordFrom(begin);
  if (k >= words_.size() || !LowerWord(words_[k])) return false;
  for (int skipped = 0; k > 0;) {
    --k;
    const ner::Word& w = words_[k];
    if ((w.flags & (ner::kPunct | ner::kDigit)) != 0) return false;
    if (BodyHead(w)) return true;
    if (!LowerWord(w) || !Modifier(w.lower) || ++skipped > 2) return false;
  }
  return false;
}

bool KeywordPlaces::QuotedAlone(std::size_t begin, std::size_t end) const {
  const std::size_t first = WordFrom(begin), next = WordFrom(end);
  return first > 0 && next < words_.size() && Opening(words_[first - 1].lower) &&
         Closing(words_[next].lower);
}

bool KeywordPlaces::OtherPerson(std::string_view person) const {
  const std::vector<std::string_view> parts = ner::NameWords(person);
  if (parts.size() < 2) return false;
  const std::string_view surname = parts.back();
  // Whether some word of the keyword's before its surname is one of `words`
  // before their last.
  const auto first_name = [&parts](const std::vector<std::string_view>& words) {
    return std::any_of(words.begin(), words.end() - 1, [&parts](std::string_view w) {
      return std::any_of(parts.begin(), parts.end() - 1,
                         [w](std::string_view v) { return ner::SameWord(w, v); });
    });
  };
  bool other = false;
  for (const FullName& full : full_people_) {
    if (!ner::SameWord(full.named.back(), surname) && !ner::SameWord(full.written.back(), surname)) {
      continue;
    }
    if ((first_name(full.written) || first_name(full.named)) &&
        SurnameForm(full.written.back(), full.named.back(), surname)) {
      return false;
    }
    other = true;
  }
  return other;
}

}  // namespace lexora::miner
