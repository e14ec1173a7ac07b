#include "ner/model.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "res/gzip.h"
#include "res/lines.h"

namespace lexora::ner {

namespace {

// A power of two, so that a mask can replace the modulo, and at least twice n, so that a probe
// always meets an empty slot and stops. For n = 8 it is 16; for n = 9 it is 32.
std::size_t TableSize(std::size_t n) {
  std::size_t size = 16;
  while (size < n * 2) size *= 2;
  return size;
}

// True only when the whole string is a number: "12x" and "" both fail. After a failure v may still
// hold the leading digits, so callers must not use it.
bool ParseInt(std::string_view s, long& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// As ParseInt, in base 16 without a prefix: "0x1f" stops at the "x" and fails.
bool ParseHex(std::string_view s, std::uint64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The feature templates.
enum Template : std::uint64_t {
  // These numbers are hashed into the feature keys, so inserting or reordering templates detaches
  // the weights stored for the ones that move. A new template goes at the end, and kTemplates must
  // then be derived from it.
  kBias = 1,
  kWordT,
  kPrev1,
  kNext1,
  kPrev2,
  kNext2,
  kShapeT,
  kShapePrev,
  kShapeNext,
  kSuffix2,
  kSuffix3,
  kSuffix4,
  kPrefix3,
  kClassT,
  kClassCase,
  kClassPrev,
  kClassNext,
  kClassSet,
  kFlagsT,
  kFlagsPrev,
  kFlagsNext,
  kPrevWordShape,
  kWordSentence,
  kPrevClassShape,
};

constexpr std::uint16_t kCaseFlags = kTitle | kUpper | kLower | kSingle | kPunct;
constexpr std::uint16_t kWordFlags =
    kTitle | kUpper | kLower | kSentence | kQuoted | kSingle | kHyphen | kLatin | kDigit | kPunct |
    kDot;

// The hash of each template's name, the start of its features' hashes.
constexpr std::size_t kTemplates = kPrevClassShape + 1;
// Must stay above kClassFeatures and kBiasFeature: their initialisers call F, which reads this
// table, and objects of one source file are initialised in the order of their definitions.
const std::array<std::uint64_t, kTemplates> kTemplateHash = [] {
  std::array<std::uint64_t, kTemplates> h{};
  for (std::uint64_t t = 0; t < kTemplates; ++t) h[t] = Mix(0x51ED, t);
  return h;
}();

// The low bit is forced on so that no feature is 0, the key that marks an empty weight slot.
std::uint64_t F(std::uint64_t t, std::uint64_t a) { return Mix(kTemplateHash[t], a) | 1; }
// The order of a and b matters: swapping them gives another key.
std::uint64_t F(std::uint64_t t, std::uint64_t a, std::uint64_t b) {
  return Mix(Mix(kTemplateHash[t], a), b) | 1;
}

// The features of the class templates, worked out once: a class bit alone,
// and with the case flags (kCaseFlags, with kSentence for kClassCase) of the
// word it belongs to.
constexpr std::uint16_t kCaseSentence = kCaseFlags | kSentence;
constexpr int kCaseBits = 6;
// The case flags (kTitle, kUpper, kLower, kPunct, kSingle, kSentence)
// packed into kCaseBits bits; other flags are ignored.
constexpr int PackCase(std::uint16_t flags) {
  static_assert(kTitle == 1 && kUpper == 2 && kLower == 4 && kPunct == 64 && kSingle == 128 &&
                kSentence == 1024);
  // The low three flags stay in place, 64 and 128 move down to 8 and 16, and 1024 moves to 32. A
  // title-case word that begins a sentence, 1 + 1024, packs to 33.
  return (flags & 7) | ((flags >> 3) & 0x18) | ((flags >> 5) & 0x20);
}
struct ClassFeatures {
  std::array<std::uint64_t, kLexClasses> alone;
  std::array<std::array<std::uint64_t, 1 << kCaseBits>, kLexClasses> with_case, prev, next;
};
// The packed flags only index the arrays; what is hashed is the unpacked flag value, so the
// packing can change without touching the model's keys.
const ClassFeatures kClassFeatures = [] {
  ClassFeatures c{};
  for (std::uint64_t b = 0; b < kLexClasses; ++b) {
    c.alone[b] = F(kClassT, b);
    for (std::uint32_t flags = 0; flags <= kCaseSentence; ++flags) {
      // Passes only values made up of the six case flags. The others would pack to the same index
      // as one of these and overwrite its hash with a wrong one.
      if ((flags & ~kCaseSentence) != 0) continue;
      const int k = PackCase(static_cast<std::uint16_t>(flags));
      c.with_case[b][k] = F(kClassCase, b, flags);
      // The neighbour templates ignore kSentence, so indexes k and k + 32 hold the same hash here
      // and in next.
      c.prev[b][k] = F(kClassPrev, b, flags & kCaseFlags);
      c.next[b][k] = F(kClassNext, b, flags & kCaseFlags);
    }
  }
  return c;
}();
const std::uint64_t kBiasFeature = F(kBias, 0);

const std::uint64_t kBefore = FormHash("<s>");
const std::uint64_t kAfter = FormHash("</s>");

// Decides where tagging happens at all: a word that is no seed and has none within kReach words
// keeps the tag kO whatever the weights say.
bool IsSeed(const Word& w) {
  return (w.flags & (kTitle | kUpper | kSingle | kLatin | kQuoted)) != 0 &&
         (w.flags & kPunct) == 0;
}

constexpr std::size_t kReach = 2;  // words on each side of a seed that are tagged too

}  // namespace

// A lexicon slot packs two things in 64 bits: the upper bits of the word's hash and, in the low
// kClassBits, its classes. The key must not be 0, which marks an empty slot, so a hash without
// upper bits gets the lowest key bit instead. Applied to a filled slot, this gives back the slot's
// key.
std::uint64_t Model::LexKey(std::uint64_t hash) {
  constexpr std::uint64_t kClassMask = (std::uint64_t{1} << kClassBits) - 1;
  const std::uint64_t key = hash & ~kClassMask;
  return key != 0 ? key : kClassMask + 1;
}

std::int32_t Model::WideSum(std::uint64_t feature) const {
  const auto it = std::lower_bound(wide_.begin(), wide_.end(),
                                   std::make_pair(feature, std::numeric_limits<std::int32_t>::min()));
  return it != wide_.end() && it->first == feature ? it->second : 0;
}

template <class KeyOf, class EntryOf>
bool Model::PlaceSpilled(const std::vector<std::size_t>& rows, KeyOf&& key_of, EntryOf&& entry_of) {
  // Nine tenths of the entries used; more lines when the placement fails.
  constexpr std::uint32_t kFree = ~std::uint32_t{0};
  std::vector<std::uint32_t> slots;  // into rows
  for (spill_count_ = std::max<std::size_t>(1, (rows.size() * 10 + kPerLine * 9 - 1) / (kPerLine * 9));
       spill_count_ < 4 * rows.size() + 16; spill_count_ += spill_count_ / 8 + 1) {
    slots.assign(spill_count_ * kPerLine, kFree);
    auto put = [&](std::uint32_t row, std::size_t line) {
      for (int k = 0; k < kPerLine; ++k) {
        if (slots[line * kPerLine + k] == kFree) {
          slots[line * kPerLine + k] = row;
          return true;
        }
      }
      return false;
    };
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;
    bool placed = true;
    for (std::uint32_t row = 0; placed && row < rows.size(); ++row) {
      // A row that finds both its lines full takes a place in one and moves
      // the row there to the other of its lines, and so on.
      std::uint32_t cur = row;
      std::size_t from = spill_count_;  // the line cur was moved out of
      for (int kick = 0;; ++kick) {
        const std::uint64_t key = key_of(rows[cur]);
        const std::size_t a = SpillLine(key, 0), b = SpillLine(key, 1);
        if (put(cur, a) || put(cur, b)) break;
        if (kick == 500) {
          placed = false;
          break;
        }
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t line = from == a ? b : a;
        std::swap(cur, slots[line * kPerLine + (rng >> 33) % kPerLine]);
        from = line;
      }
    }
    if (!placed) continue;
    spill_.assign(spill_count_, Line{});
    for (std::size_t at = 0; at < slots.size(); ++at) {
      if (slots[at] != kFree) spill_[at / kPerLine].e[at % kPerLine] = entry_of(rows[slots[at]]);
    }
    return true;
  }
  return false;
}

void Model::PlaceWeights(std::vector<std::pair<std::uint64_t, std::array<std::int16_t, kTags>>>& rows) {
  // A feature given twice has the weights given last.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && rows[kept - 1].first == rows[i].first) --kept;
    rows[kept++] = rows[i];
  }
  rows.resize(kept);
  count_ = rows.size();
  if (rows.empty()) return;
  auto entry = [this](const std::pair<std::uint64_t, std::array<std::int16_t, kTags>>& row) {
    const auto& [key, w] = row;
    Entry e;
    std::int32_t sum = 0;
    for (int t = 0; t < kTags; ++t) sum += w[t];
    for (int t = 0; t < kStored; ++t) e.w[t] = w[t];
    std::uint32_t code = kWide;
    if (sum + kCodeBias > 0 && sum + kCodeBias < static_cast<std::int32_t>(kWide)) {
      code = static_cast<std::uint32_t>(sum + kCodeBias);
    } else {
      wide_.emplace_back(key, sum);
    }
    e.key = static_cast<std::uint32_t>(key >> (32 + kCodeBits)) << kCodeBits | code;
    return e;
  };
  // Six sevenths of the entries used; more lines when two rows would read
  // as one, until each reads as itself (a few tries: the odds of two rows
  // sharing all the bits a lookup compares are below one in a thousand).
  line_count_ = (rows.size() * 7 + kPerLine * 6 - 1) / (kPerLine * 6);
  for (int attempt = 0;; ++attempt, line_count_ += line_count_ / 16 + 1) {
    lines_.assign(line_count_, Line{});
    spilled_.assign((line_count_ + 63) / 64, 0);
    wide_.clear();
    std::vector<int> used(line_count_, 0);
    std::vector<std::size_t> spilled_rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::size_t line = LineOf(rows[r].first);
      if (used[line] < kPerLine) {
        lines_[line].e[used[line]++] = entry(rows[r]);
      } else {
        spilled_[line / 64] |= std::uint64_t{1} << line % 64;
        spilled_rows.push_back(r);
      }
    }
    if (!PlaceSpilled(spilled_rows, [&](std::size_t r) { return rows[r].first; },
                      [&](std::size_t r) { return entry(rows[r]); })) {
      continue;
    }
    std::sort(wide_.begin(), wide_.end());
    bool distinct = true;
    for (std::size_t r = 0; distinct && r < rows.size(); ++r) {
      const auto& [key, w] = rows[r];
      Sums got;
      std::array<float, kTags> scores;
      distinct = Add(key, got);
      Scores(got, scores.data());
      for (int t = 0; t < kTags; ++t) distinct &= scores[t] == static_cast<float>(w[t]);
    }
    if (distinct || attempt == 8) return;
  }
}

Model Model::Build(std::string_view text) {
  static_assert(kAllClasses < (1u << kClassBits));
  Model m;
  std::vector<std::string_view> fields;
  std::vector<std::pair<std::uint64_t, std::array<std::int16_t, kTags>>> weights;
  std::vector<std::pair<std::string_view, std::uint32_t>> lexicon;
  // Weights beyond the 16 bits a slot holds are cut to them.
  auto weight = [](long v) {
    return static_cast<std::int16_t>(std::clamp<long>(v, -32767, 32767));
  };
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    if (fields.empty()) return;
    if (fields[0] == "T" && fields.size() == 2 + kTags) {
      long from = 0;
      if (!ParseInt(fields[1], from) || from < 0 || from > kTags) return;
      for (int t = 0; t < kTags; ++t) {
        long v = 0;
        if (ParseInt(fields[2 + t], v)) m.trans_[from][t] = static_cast<float>(weight(v));
      }
    } else if (fields[0] == "S" && fields.size() == 3) {
      long type = 0, v = 0;
      if (ParseInt(fields[1], type) && type >= 0 && type < 3 && ParseInt(fields[2], v)) {
        m.min_score_[type] = static_cast<float>(v);
      }
    } else if (fields[0] == "L" && fields.size() == 3) {
      long v = 0;
      if (ParseInt(fields[2], v) && v > 0) {
        lexicon.emplace_back(fields[1], static_cast<std::uint32_t>(v) & kAllClasses);
      }
    } else if (fields[0] == "W" && fields.size() == 2 + kTags) {
      std::uint64_t key = 0;
      if (!ParseHex(fields[1], key) || key == 0) return;
      std::array<std::int16_t, kTags> w{};
      for (int t = 0; t < kTags; ++t) {
        long v = 0;
        if (!ParseInt(fields[2 + t], v)) return;
        w[t] = weight(v);
      }
      weights.emplace_back(key, w);
    }
  });
  m.PlaceWeights(weights);
  if (!lexicon.empty()) {
    m.lex_.assign(TableSize(lexicon.size()), 0);
    m.lex_mask_ = m.lex_.size() - 1;
    for (const auto& [form, classes] : lexicon) {
      const std::uint64_t h = FormHash(form);
      const std::uint64_t key = LexKey(h);
      std::size_t i = h & m.lex_mask_;
      while (m.lex_[i] != 0 && LexKey(m.lex_[i]) != key) i = (i + 1) & m.lex_mask_;
      m.lex_[i] = m.lex_[i] | key | classes;
    }
  }
  return m;
}

std::uint32_t Model::Classes(std::string_view form) const {
  if (lex_.empty() || form.empty()) return 0;
  return ClassesOfHash(FormHash(form));
}

// The form itself is not stored, so a match rests on the upper bits of the hash alone. The loop
// has no bound of its own; it relies on the empty slots that TableSize guarantees.
std::uint32_t Model::ClassesOfHash(std::uint64_t hash) const {
  if (lex_.empty()) return 0;
  const std::uint64_t key = LexKey(hash);
  for (std::size_t i = hash & lex_mask_;; i = (i + 1) & lex_mask_) {
    const std::uint64_t s = lex_[i];
    if (s == 0) return 0;
    if (LexKey(s) == key) return static_cast<std::uint32_t>(s) & kAllClasses;
  }
}

// Gives classes to every word, where Tagger goes through ClassMemo for the few it needs. The two
// must combine lemmas in the same way, or the same word would yield different features. Without a
// forms index only the word's own lexicon entry counts; punctuation gets 0.
void Annotate(const Model& model, const word::forms::Index* forms, std::span<const Word> words,
              std::vector<std::uint32_t>& classes) {
  classes.assign(words.size(), 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if ((w.flags & kPunct) != 0) continue;
    std::uint32_t c = model.ClassesOfHash(w.hash);
    if (forms != nullptr) {
      const auto lemmas = forms->Lemmas(w.lower);
      if (!lemmas.empty()) c |= kCommonWord;
      for (std::size_t k = 0; k < lemmas.size() && k < 3; ++k) {
        // kCommonWord is masked out of what a lemma brings: the mark comes from the word's own
        // entry or from its having lemmas.
        if (lemmas[k] != w.lower) c |= model.Classes(lemmas[k]) & ~kCommonWord;
      }
    }
    classes[i] = c;
  }
}

void Features(std::span<const Word> words, std::span<const std::uint32_t> classes, std::size_t i,
              std::vector<std::uint64_t>& out) {
  out.clear();
  const Word& w = words[i];
  auto word_hash = [&](std::ptrdiff_t j) -> std::uint64_t {
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + j;
    if (k < 0) return kBefore;
    if (k >= static_cast<std::ptrdiff_t>(words.size())) return kAfter;
    return words[static_cast<std::size_t>(k)].hash;
  };
  auto at = [&](std::ptrdiff_t j) -> const Word* {
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + j;
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(words.size())) return nullptr;
    return &words[static_cast<std::size_t>(k)];
  };
  auto class_at = [&](std::ptrdiff_t j) -> std::uint32_t {
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + j;
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(words.size())) return 0;
    return classes[static_cast<std::size_t>(k)];
  };
  const Word* prev = at(-1);
  const Word* next = at(1);
  const std::uint64_t h0 = w.hash;
  const std::uint64_t hp = word_hash(-1);
  const std::uint64_t shape_prev = prev ? prev->shape : kBefore;
  const std::uint64_t shape_next = next ? next->shape : kAfter;
  const std::uint16_t flags = w.flags & kWordFlags;

  out.push_back(kBiasFeature);
  out.push_back(F(kWordT, h0));
  out.push_back(F(kPrev1, hp));
  out.push_back(F(kNext1, word_hash(1)));
  out.push_back(F(kPrev2, word_hash(-2)));
  out.push_back(F(kNext2, word_hash(2)));
  out.push_back(F(kShapeT, w.shape));
  out.push_back(F(kShapePrev, shape_prev, w.shape));
  out.push_back(F(kShapeNext, w.shape, shape_next));
  if ((w.flags & kPunct) == 0) {
    out.push_back(F(kSuffix2, FormHash(LastChars(w.lower, 2))));
    out.push_back(F(kSuffix3, FormHash(LastChars(w.lower, 3))));
    out.push_back(F(kSuffix4, FormHash(LastChars(w.lower, 4))));
    out.push_back(F(kPrefix3, FormHash(FirstChars(w.lower, 3))));
  }
  const std::uint32_t c0 = classes[i] & kFeatureClasses;
  for (std::uint32_t b = 0; b < kLexClasses; ++b) {
    if ((c0 >> b & 1) != 0) {
      out.push_back(kClassFeatures.alone[b]);
      out.push_back(kClassFeatures.with_case[b][PackCase(w.flags)]);
    }
  }
  out.push_back(F(kClassSet, c0, w.flags & kCaseFlags));
  const std::uint32_t cp = class_at(-1) & kFeatureClasses;
  const std::uint32_t cn = class_at(1) & kFeatureClasses;
  for (std::uint32_t b = 0; b < kLexClasses; ++b) {
    if ((cp >> b & 1) != 0) out.push_back(kClassFeatures.prev[b][PackCase(prev->flags & kCaseFlags)]);
    if ((cn >> b & 1) != 0) out.push_back(kClassFeatures.next[b][PackCase(next->flags & kCaseFlags)]);
  }
  out.push_back(F(kFlagsT, flags));
  out.push_back(F(kFlagsPrev, prev ? prev->flags & kWordFlags : 0xFFFF));
  out.push_back(F(kFlagsNext, next ? next->flags & kWordFlags : 0xFFFF));
  out.push_back(F(kPrevWordShape, hp, w.shape));
  out.push_back(F(kWordSentence, h0, w.flags & kSentence));
  out.push_back(F(kPrevClassShape, cp, w.flags & kCaseFlags));
}

// The runs come out in order, without overlap, and runs that touch are merged. With kReach 2,
// seeds at 3 and 8 in a long text give [1, 6) and [6, 11), joined to [1, 11); seeds at 3 and 9
// stay apart as [1, 6) and [7, 12).
void Islands(std::span<const Word> words, std::vector<std::pair<std::size_t, std::size_t>>& out) {
  out.clear();
  const std::size_t n = words.size();
  std::size_t covered = 0;  // words before this are in a run already
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsSeed(words[i])) continue;
    // The test of i before the subtraction keeps the unsigned value from wrapping at the start of
    // the text.
    const std::size_t from = std::max(covered, i >= kReach ? i - kReach : 0);
    const std::size_t to = std::min(n, i + kReach + 1);
    if (!out.empty() && out.back().second >= from) {
      out.back().second = to;
    } else {
      out.emplace_back(from, to);
    }
    covered = to;
  }
}

void Viterbi(std::span<const float> emissions, std::size_t n,
             const std::array<std::array<float, kTags>, kTags + 1>& trans, std::uint8_t* out) {
  if (n == 0) return;
  constexpr float kNever = -std::numeric_limits<float>::infinity();
  static constexpr auto allowed = [](int from, int to) {
    if (to == kIPer || to == kIOrg || to == kILoc) return from == to || from == to - 1;
    return true;
  };
  // Islands are short: their scratch fits on the stack.
  constexpr std::size_t kShort = 64;
  std::array<std::array<float, kTags>, kShort> score_short;
  std::array<std::array<std::uint8_t, kTags>, kShort> back_short;
  std::vector<std::array<float, kTags>> score_long;
  std::vector<std::array<std::uint8_t, kTags>> back_long;
  std::array<float, kTags>* score = score_short.data();
  std::array<std::uint8_t, kTags>* back = back_short.data();
  if (n > kShort) {
    score_long.resize(n);
    back_long.resize(n);
    score = score_long.data();
    back = back_long.data();
  }
  for (int t = 0; t < kTags; ++t) {
    score[0][t] = allowed(kStart, t) ? trans[kStart][t] + emissions[t] : kNever;
    back[0][t] = 0;
  }
  // The tags each tag may follow are [first[t], last[t]]: all of them, or
  // an inside tag's own type's two.
  static constexpr auto kFirst = [] {
    std::array<int, kTags> first{};
    for (int t = 0; t < kTags; ++t) {
      while (!allowed(first[t], t)) ++first[t];
    }
    return first;
  }();
  static constexpr auto kLast = [] {
    std::array<int, kTags> last{};
    for (int t = 0; t < kTags; ++t) {
      last[t] = kTags - 1;
      while (!allowed(last[t], t)) --last[t];
    }
    return last;
  }();
  for (std::size_t i = 1; i < n; ++i) {
    for (int t = 0; t < kTags; ++t) {
      // No branch on the scores: a tag out of reach scores kNever, which
      // stays kNever and never wins, so the best is the same as when such
      // tags are passed over.
      float best = kNever;
      std::uint8_t arg = 0;
      for (int p = kFirst[t]; p <= kLast[t]; ++p) {
        const float s = score[i - 1][p] + trans[p][t];
        arg = s > best ? static_cast<std::uint8_t>(p) : arg;
        best = s > best ? s : best;
      }
      score[i][t] = best + emissions[i * kTags + t];
      back[i][t] = arg;
    }
  }
  int best = 0;
  for (int t = 1; t < kTags; ++t) {
    if (score[n - 1][t] > score[n - 1][best]) best = t;
  }
  for (std::size_t i = n; i-- > 0;) {
    out[i] = static_cast<std::uint8_t>(best);
    best = back[i][best];
  }
}

// Appends to out without clearing it. Tags are counted from word first, while the spans hold
// positions in words. An inside tag without its begin tag is skipped, and a second begin tag
// starts a new span: other, begin, inside, begin gives [1, 3) and [3, 4) when first is 0.
void Spans(std::span<const Word> words, std::size_t first, std::span<const std::uint8_t> tags,
           std::vector<Span>& out) {
  for (std::size_t i = 0; i < tags.size();) {
    const std::uint8_t t = tags[i];
    if (t != kBPer && t != kBOrg && t != kBLoc) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < tags.size() && tags[j] == t + 1) ++j;
    Span s;
    s.type = t == kBPer ? Type::kPerson : t == kBOrg ? Type::kOrganisation : Type::kPlace;
    s.first = first + i;
    s.last = first + j;
    s.begin = words[s.first].begin;
    s.end = words[s.last - 1].end;
    out.push_back(s);
    i = j;
  }
}

namespace {

// The classes of the words the features read (Annotate's), each distinct
// word looked up once per text: the words around names repeat ("в", "и",
// the same surname). The lookups go in three passes over the words, so that
// the lexicon's slots, scattered over megabytes, load side by side: find the
// distinct words and ask for their slots, then their lemmas' slots, then
// read them all.
class ClassMemo {
 public:
  // Keeps references and a view, so the model, the forms and the words must outlive it. The table
  // is sized for all the words, so it cannot fill up however many are wanted.
  ClassMemo(const Model& model, const word::forms::Index& forms, std::span<const Word> words)
      : model_(model), forms_(forms), words_(words) {
    std::size_t size = 16;
    while (size < words.size() * 2) size *= 2;
    slots_.assign(size, kNone);
    mask_ = size - 1;
    of_.assign(words.size(), kNone);
  }

  // Marks word i as one whose classes are wanted.
  void Want(std::size_t i) {
    const Word& w = words_[i];
    // Asking twice for a word is harmless, which matters because the margins of neighbouring
    // islands can share one.
    if ((w.flags & kPunct) != 0 || of_[i] != kNone) return;
    for (std::size_t s = w.hash & mask_;; s = (s + 1) & mask_) {
      std::uint32_t& slot = slots_[s];
      if (slot == kNone) {
        slot = static_cast<std::uint32_t>(distinct_.size());
        distinct_.push_back({static_cast<std::uint32_t>(i)});
        model_.PrefetchClasses(w.hash);
        of_[i] = slot;
        return;
      }
      const Word& seen = words_[distinct_[slot].word];
      // Equal hashes are not enough here: the text is compared too, so two different words never
      // share an entry.
      if (seen.hash == w.hash && seen.lower == w.lower) {
        of_[i] = slot;
        return;
      }
    }
  }

  // Looks up the classes of the wanted words.
  void Resolve() {
    for (Distinct& d : distinct_) {
      const Word& w = words_[d.word];
      const auto lemmas = forms_.Lemmas(w.lower);
      d.common = !lemmas.empty();
      for (std::size_t k = 0; k < lemmas.size() && k < 3; ++k) {
        if (lemmas[k] == w.lower || lemmas[k].empty()) continue;
        d.lemmas[d.lemma_count++] = FormHash(lemmas[k]);
        model_.PrefetchClasses(d.lemmas[d.lemma_count - 1]);
      }
    }
    for (Distinct& d : distinct_) {
      std::uint32_t c = model_.ClassesOfHash(words_[d.word].hash);
      if (d.common) c |= kCommonWord;
      for (int k = 0; k < d.lemma_count; ++k) c |= model_.ClassesOfHash(d.lemmas[k]) & ~kCommonWord;
      d.classes = c;
    }
  }

  // The classes of word i (0 unless wanted).
  std::uint32_t Of(std::size_t i) const {
    return of_[i] == kNone ? 0 : distinct_[of_[i]].classes;
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  struct Distinct {
    std::uint32_t word = 0;  // the first word of the form
    std::uint32_t classes = 0;
    bool common = false;
    int lemma_count = 0;
    std::array<std::uint64_t, 3> lemmas{};  // hashes of lemmas other than the word
  };

  const Model& model_;
  const word::forms::Index& forms_;
  std::span<const Word> words_;
  std::vector<std::uint32_t> slots_;  // into distinct_
  std::size_t mask_ = 0;
  std::vector<std::uint32_t> of_;  // each word's entry in distinct_
  std::vector<Distinct> distinct_;
};

}  // namespace

// A name is as sure as its weakest word: margins 12, 3 and 7 score 3. An empty span scores 0.
float SpanScore(const Span& span, std::span<const float> margins) {
  float score = 1e30f;
  for (std::size_t i = span.first; i < span.last; ++i) score = std::min(score, margins[i]);
  return span.last > span.first ? score : 0.0f;
}

void Tagger::TagWords(std::span<const Word> words, std::vector<std::uint8_t>& tags,
                      std::vector<float>* margins) const {
  tags.assign(words.size(), kO);
  if (margins != nullptr) margins->assign(words.size(), 0.0f);
  if (model_->empty()) return;
  std::vector<std::pair<std::size_t, std::size_t>> islands;
  Islands(words, islands);
  // The classes of the words the features read: the islands and one word
  // on each side.
  std::vector<std::uint32_t> classes(words.size(), 0);
  ClassMemo memo(*model_, *forms_, words);
  for (const auto& [from, to] : islands) {
    const std::size_t a = from > 0 ? from - 1 : 0;
    const std::size_t b = std::min(words.size(), to + 1);
    for (std::size_t i = a; i < b; ++i) memo.Want(i);
  }
  memo.Resolve();
  for (const auto& [from, to] : islands) {
    const std::size_t a = from > 0 ? from - 1 : 0;
    const std::size_t b = std::min(words.size(), to + 1);
    for (std::size_t i = a; i < b; ++i) classes[i] = memo.Of(i);
  }
  // The weights lie all over a table of a megabyte: every feature of the
  // text asks for its line before any is read, so that the loads overlap
  // with each other and with the work on the features.
  std::vector<std::uint64_t> features, one;
  std::vector<std::size_t> ends;  // of each tagged word's features, in island order
  std::size_t tagged = 0;
  for (const auto& [from, to] : islands) tagged += to - from;
  features.reserve(tagged * 32);  // a word has 20 to 30 features
  ends.reserve(tagged);
  for (const auto& [from, to] : islands) {
    for (std::size_t i = from; i < to; ++i) {
      Features(words, classes, i, one);
      for (const std::uint64_t f : one) model_->Prefetch(f);
      features.insert(features.end(), one.begin(), one.end());
      ends.push_back(features.size());
    }
  }
  std::vector<float> emissions(ends.size() * kTags);
  for (std::size_t i = 0, k = 0; i < ends.size(); ++i) {
    // Integer sums: exact, as the float sums of the same integers are
    // (far below 2^24).
    Model::Sums sums;
    for (; k < ends[i]; ++k) model_->Add(features[k], sums);
    Model::Scores(sums, &emissions[i * kTags]);
  }
  std::size_t row = 0;  // the island's first row of emissions
  for (const auto& [from, to] : islands) {
    const std::span<const float> island(&emissions[row * kTags], (to - from) * kTags);
    Viterbi(island, to - from, model_->Transitions(), &tags[from]);
    if (margins != nullptr) {
      for (std::size_t i = from; i < to; ++i) {
        const float* e = &island[(i - from) * kTags];
        (*margins)[i] = e[tags[i]] - e[kO];
      }
    }
    row += to - from;
  }
}

void Tagger::TagScored(std::string_view text, std::vector<Word>& words, std::vector<Span>& spans,
                       std::vector<float>& scores) const {
  spans.clear();
  scores.clear();
  Split(text, words);
  std::vector<std::uint8_t> tags;
  std::vector<float> margins;
  TagWords(words, tags, &margins);
  Spans(words, 0, tags, spans);
  Refine(words, spans);
  // Scored after Refine, because trimming a word off a name can raise its lowest margin. Scores
  // stay parallel to spans.
  for (const Span& s : spans) scores.push_back(SpanScore(s, margins));
}

void Tagger::Tag(std::string_view text, std::vector<Word>& words, std::vector<Span>& spans) const {
  std::vector<float> scores;
  TagScored(text, words, spans, scores);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (scores[i] >= model_->MinScore(spans[i].type)) spans[kept++] = spans[i];
  }
  spans.resize(kept);
  Bodies(words, spans);
}

namespace {

bool EndsWithAny(std::string_view s, std::initializer_list<std::string_view> ends) {
  for (const auto e : ends) {
    if (s.size() >= e.size() && s.substr(s.size() - e.size()) == e) return true;
  }
  return false;
}

bool IsFunctionWord(std::string_view w) {
  for (std::string_view p : {"по", "при", "против", "в", "во", "на", "с", "со", "и", "для", "от",
                             "из", "к", "о", "об", "у", "за", "под", "над", "между", "через",
                             "а", "или", "до", "без", "уже", "еще", "также", "тоже", "не", "ни",
                             "же", "ли", "бы", "лишь", "только", "даже"}) {
    if (w == p) return true;
  }
  return false;
}

// A web address: letters, a dot and a top-level domain ("gzt.ru",
// "NEWSru.com", "Лента.ру").
bool IsSite(const Word& w) {
  if ((w.flags & kDot) == 0) return false;
  const std::size_t dot = w.lower.rfind('.');
  // One dot: "pic.twitter.com", "cdn.rt.com" are parts of addresses.
  if (dot < 2 || w.lower.find('.') != dot) return false;
  const std::string_view top = std::string_view(w.lower).substr(dot + 1);
  for (std::string_view t : {"ru", "com", "net", "org", "info", "ua", "by", "kz", "uk", "de",
                             "fr", "su", "tv", "fm", "io", "biz", "cn", "рф", "ру"}) {
    if (top == t) return true;
  }
  return false;
}

// Lower-case words inside Latin names: "Committee to Protect Journalists".
bool IsLatinLink(std::string_view w) {
  for (std::string_view p : {"of", "to", "the", "and", "for", "de", "la", "du", "und", "in", "on",
                             "&"}) {
    if (w == p) return true;
  }
  return false;
}

bool IsOpenQuote(const Word& w) {
  return w.lower == "«" || w.lower == "„" || w.lower == "“" || w.lower == "\"";
}

}  // namespace

bool Tagger::InsideBody(const Word& w) const {
  if (w.lower == "по" || w.lower == "при") return true;
  if ((w.flags & (kLower | kPunct | kLineStart)) != kLower) return false;
  const auto lemmas = forms_->Lemmas(w.lower);
  if (lemmas.empty()) return false;
  bool verb = true;
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    if (lemmas[k] == w.lower) return false;
    verb &= EndsWithAny(lemmas[k], {"ть", "ти", "чь", "ться", "тись"});
  }
  return !verb;
}

bool Tagger::IsNoun(const Word& w) const {
  if ((w.flags & (kLower | kPunct)) != kLower || IsFunctionWord(w.lower)) return false;
  const auto lemmas = forms_->Lemmas(w.lower);
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    if (!EndsWithAny(lemmas[k], {"ый", "ий", "ой", "ть", "ти", "чь", "ться", "тись"})) return true;
  }
  return false;
}

bool Tagger::IsAdjective(std::string_view lower) const {
  const auto lemmas = forms_->Lemmas(lower);
  if (lemmas.empty()) {
    return EndsWithAny(lower, {"ого", "его", "ому", "ему", "ым", "ой", "ую", "ых", "их", "ая",
                               "ое", "ые", "ий", "ый", "ской", "ская"});
  }
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    if (EndsWithAny(lemmas[k], {"ый", "ий", "ой"})) return true;
  }
  return false;
}

bool Tagger::BodyAdjective(const Word& w) const {
  if (w.lower == "по" || w.lower == "при" || !InsideBody(w)) return false;
  return EndsWithAny(w.lower, {"ого", "его", "ому", "ему", "ым", "им", "ой", "ей", "ую", "юю",
                               "ая", "яя", "ое", "ее", "ые", "ие", "ых", "их", "ыми", "ими"}) &&
         EndsWithAny(forms_->Lemmas(w.lower)[0], {"ый", "ий", "ой"});
}

bool Tagger::CountryAdjective(std::string_view lower) const {
  const auto lemmas = forms_->Lemmas(lower);
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    const std::string_view l = lemmas[k];
    if (!EndsWithAny(l, {"ский", "цкий"})) continue;
    // "японский" -> япония, "российский" -> россия, "американский" ->
    // америка, "кипрский" -> кипр.
    const std::string stem(l.substr(0, l.size() - std::string_view("ский").size()));
    const std::string_view last = LastChars(stem, 1);
    const std::string shorter = stem.substr(0, stem.size() - last.size());
    for (const std::string& name : {stem, stem + "а", stem + "ия", stem + "я", shorter,
                                    shorter + "я", shorter + "ия"}) {
      if ((model_->Classes(name) & (kCountry | kKnownPlace)) != 0) return true;
    }
  }
  return false;
}

bool Tagger::StateHead(std::string_view lower) const {
  const auto lemmas = forms_->Lemmas(lower);
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    for (std::string_view h : {"правительство", "министерство", "ведомство", "парламент",
                               "посольство", "консульство", "армия", "флот", "власть",
                               "руководство", "делегация", "администрация", "спецслужба",
                               "разведка", "полиция", "дипмиссия", "кабинет", "прокуратура"}) {
      if (lemmas[k] == h) return true;
    }
  }
  return false;
}

bool Tagger::IsOrgHead(const Word& w) const {
  return (w.flags & (kPunct | kUpper | kLatin | kDigit)) == 0 &&
         (model_->ClassesOfHash(w.hash) & kOrgHead) != 0;
}

void Tagger::Bodies(std::span<const Word> words, std::vector<Span>& input) const {
  // Capitalised adjectives before a head inside a sentence name a body
  // ("Брукхейвенской национальной лаборатории", "Стратегический совет"); at
  // the start of a sentence only an adjective no dictionary knows does; so
  // does a country's adjective before the head of a state's body
  // ("украинское правительство", "японского дипломатического ведомства").
  // The body takes the place of the spans inside it.
  std::vector<Span> spans;
  {
    std::size_t k = 0;
    auto adjective_ending = [](const Word& w) {
      if ((w.flags & (kPunct | kLatin | kUpper)) != 0 || w.lower.size() < 4) return false;
      // The last letter first: most words end in none of an adjective's.
      const std::string_view last = std::string_view(w.lower).substr(w.lower.size() - 2);
      if (last != "й" && last != "я" && last != "е" && last != "о" && last != "у" && last != "м" &&
          last != "х" && last != "ю") {
        return false;
      }
      return EndsWithAny(w.lower, {"ый", "ий", "ой", "ая", "яя", "ое", "ее", "ые", "ие", "ого",
                                   "его", "ому", "ему", "ым", "им", "ую", "юю", "ых", "их", "ей"});
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Word& w = words[i];
      if ((w.flags & (kTitle | kLower)) == 0 || !adjective_ending(w)) continue;
      // The head first, the adjectives after: most words that end like an
      // adjective stand before no head, and the dictionary is asked less.
      std::size_t j = i + 1;
      while (j < words.size() && j < i + 3 && (words[j].flags & kLineStart) == 0 &&
             !IsOrgHead(words[j]) && adjective_ending(words[j])) {
        ++j;
      }
      if (j == words.size() || (words[j].flags & kLineStart) != 0 || !IsOrgHead(words[j])) continue;
      bool adjectives = IsAdjective(w.lower);
      for (std::size_t a = i + 1; a < j && adjectives; ++a) adjectives = IsAdjective(words[a].lower);
      if (!adjectives) continue;
      const bool country = (w.flags & kLower) != 0;
      if (country ? !CountryAdjective(w.lower) || !StateHead(words[j].lower)
                  : (w.flags & kSentence) != 0 && !forms_->Lemmas(w.lower).empty()) {
        continue;
      }
      Span body{Type::kOrganisation, i, j + 1, w.begin, words[j].end};
      // The spans before it stay; those inside it go; one that begins
      // inside it and ends after it keeps it out.
      while (k < input.size() && input[k].end <= body.begin) spans.push_back(input[k++]);
      std::size_t m = k;
      while (m < input.size() && input[m].end <= body.end) ++m;
      if (m < input.size() && input[m].begin < body.end) continue;
      k = m;
      spans.push_back(body);
      i = j;
    }
    while (k < input.size()) spans.push_back(input[k++]);
  }
  std::vector<Span> out;
  out.reserve(spans.size() + 4);
  std::size_t done = 0;  // words before this belong to a name already
  for (std::size_t k = 0; k < spans.size(); ++k) {
    Span s = spans[k];
    if (s.type == Type::kPlace) {
      for (std::size_t i = s.first; i < s.last; ++i) {
        if (IsOrgHead(words[i])) {
          s.type = Type::kOrganisation;
          break;
        }
      }
    }
    // A Latin name is the whole run of Latin words around it: the tagger
    // reads "World Fashion Channel" as "Channel".
    if ((words[s.first].flags & kLatin) != 0 || (words[s.last - 1].flags & kLatin) != 0) {
      auto latin = [&](std::size_t i) {
        const Word& w = words[i];
        return (w.flags & (kLatin | kPunct)) == kLatin && (w.flags & kLineStart) == 0 &&
               ((w.flags & (kTitle | kUpper)) != 0 || IsLatinLink(w.lower));
      };
      std::size_t a = s.first, b = s.last;
      while (a > done && (words[a].flags & kLineStart) == 0 && latin(a - 1)) --a;
      while (a < s.first && IsLatinLink(words[a].lower)) ++a;
      while (b < words.size() && (latin(b) || ((words[b].flags & kDigit) != 0 &&
                                               (words[b].flags & kPunct) == 0 &&
                                               (words[b].flags & kLineStart) == 0))) {
        ++b;
      }
      while (b > s.last && IsLatinLink(words[b - 1].lower)) --b;
      if ((words[s.first].flags & kLatin) == 0) a = s.first;
      if ((words[s.last - 1].flags & kLatin) == 0) b = s.last;
      s.first = a;
      s.last = b;
      s.begin = words[a].begin;
      s.end = words[b - 1].end;
    }
    // A body's name cut short after its head or the genitives after it:
    // "Комитет защиты журналистов", "Комитета по иностранным делам", and
    // the place right after them ("Министерство торговли КНР"; the place
    // stays a name too).
    std::size_t last_head = s.last;
    if (s.type == Type::kOrganisation) {
      for (std::size_t i = s.last; i-- > s.first && last_head == s.last;) {
        if (IsOrgHead(words[i])) last_head = i;
        if (i > s.first && last_head == s.last && !InsideBody(words[i])) break;
      }
    }
    if (last_head < s.last) {
      // Genitives after the head ("защиты журналистов"), anything after
      // "по" or "при"; the name ends in a noun.
      std::size_t e = s.last;
      for (bool after_by = false; e < words.size() && e < s.last + 3 &&
                                  (words[e].flags & kLineStart) == 0 && InsideBody(words[e]);
           ++e) {
        const std::string_view w = words[e].lower;
        if (!after_by && w != "по" && w != "при" &&
            !EndsWithAny(w, {"а", "я", "ы", "и", "ов", "ев", "ей", "ых", "их", "ого", "его", "ой",
                             "ий", "дел"})) {
          break;
        }
        after_by |= w == "по" || w == "при";
      }
      while (e > s.last && !IsNoun(words[e - 1])) --e;
      if (k + 1 < spans.size() && spans[k + 1].first == e && spans[k + 1].type == Type::kPlace &&
          (words[e].flags & kLineStart) == 0) {
        e = spans[k + 1].last;
      }
      if (e > s.last) {
        s.last = e;
        s.end = words[e - 1].end;
      }
    }
    // A head alone is no name: "Министерство" at the start of a sentence.
    if (s.last == s.first + 1 && s.type != Type::kPerson && IsOrgHead(words[s.first]) &&
        (words[s.first].flags & kQuoted) == 0) {
      continue;
    }
    // The nearest head before a place, with lower-case words between, and
    // the adjectives before the head: "российского посольства в Токио" is
    // no body (a preposition that is its own lemma ends it), "разведывательных
    // служб Пакистана" is.
    std::size_t h = s.first;
    if (s.type == Type::kPlace && (words[s.first].flags & kLineStart) == 0) {
      for (std::size_t j = s.first; j > done && s.first - j < 4;) {
        const Word& w = words[--j];
        if (IsOrgHead(w)) {
          h = j;
          break;
        }
        if (!InsideBody(w)) break;
      }
      for (; h < s.first && h > done && (words[h].flags & kLineStart) == 0 &&
             BodyAdjective(words[h - 1]);) {
        --h;
      }
    }
    if (h < s.first) {
      Span body = s;
      body.type = Type::kOrganisation;
      body.first = h;
      body.begin = words[h].begin;
      out.push_back(body);
    }
    out.push_back(s);
    done = s.last;
  }
  // A head right before a quoted name that no span holds.
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (!IsOpenQuote(words[i + 1]) || !IsOrgHead(words[i])) continue;
    std::size_t j = i + 2;
    bool named = false;
    while (j < words.size() && j < i + 8 && (words[j].flags & (kQuoted | kPunct)) == kQuoted) {
      named |= (words[j].flags & (kTitle | kUpper | kLatin | kDigit)) != 0;
      ++j;
    }
    if (!named) continue;
    Span body;
    body.type = Type::kOrganisation;
    body.first = i;
    body.last = j;
    body.begin = words[i].begin;
    body.end = words[j - 1].end;
    if (std::none_of(out.begin(), out.end(), [&](const Span& s) {
          return s.begin < body.end && body.begin < s.end;
        })) {
      out.push_back(body);
    }
  }
  // A web address names the site's body: "NEWSru.com", "Лента.ру"; not
  // inside a longer address or after a copyright sign.
  auto address = [&](std::size_t i) {
    for (const std::size_t j : {i - 1, i + 1}) {
      if (j >= words.size() || (j < i && (words[i].flags & kLineStart) != 0)) continue;
      const std::string_view p = words[j].lower;
      if (p == "/" || p == "@" || p == "©" || p == ":" || p == "\\") return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!IsSite(words[i]) || address(i)) continue;
    Span site{Type::kOrganisation, i, i + 1, words[i].begin, words[i].end};
    if (std::none_of(out.begin(), out.end(), [&](const Span& s) {
          return s.begin < site.end && site.begin < s.end;
        })) {
      out.push_back(site);
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Span& a, const Span& b) { return a.begin < b.begin; });
  input = std::move(out);
}

namespace {

// A Roman number of two letters or more in capitals ("II", "XIV"): one
// letter is an initial.
bool IsRoman(const Word& w) {
  if ((w.flags & (kUpper | kLatin)) != (kUpper | kLatin) || w.lower.size() < 2) return false;
  return w.lower.find_first_not_of("ivxlc") == std::string::npos;
}

// Expects the lower-case form. Refine uses it to let such words stand inside a person's name,
// where other lower-case words cut it.
bool IsParticle(std::string_view w) {
  for (std::string_view p : {"де", "да", "ди", "ван", "фон", "дер", "ибн", "бин", "аль", "эль", "ла",
                             "ле", "дель", "дю", "van", "von", "de", "da", "di", "der", "al", "bin",
                             "ibn", "la", "le", "du", "del"}) {
    if (w == p) return true;
  }
  return false;
}

// Whether a punctuation word may stand inside a name of the type.
bool Inside(const Word& w, Type type, const Word* before) {
  // Meant for punctuation words. An organisation accepts all but the listed marks, a place just a
  // hyphen, and a person just a full stop after a word flagged kSingle, so a full stop at the
  // start of a span is refused.
  const std::string_view p = w.lower;
  if (type == Type::kOrganisation) {
    return p != "," && p != ";" && p != ":" && p != "(" && p != ")" && p != "!" && p != "?";
  }
  if (type == Type::kPerson) return p == "." && before != nullptr && (before->flags & kSingle) != 0;
  return p == "-";
}

}  // namespace

void Tagger::Refine(std::span<const Word> words, std::vector<Span>& spans) const {
  std::vector<Span> out;
  auto emit = [&](Span s) {
    const bool person = s.type == Type::kPerson;
    const bool place = s.type == Type::kPlace;
    auto trimmed = [&](std::size_t i) {
      const Word& w = words[i];
      if ((w.flags & kPunct) != 0) return !(person && w.lower == "." && i > s.first);
      // "Комитет по", "Движения против": a name of a body ends in no
      // preposition or conjunction.
      if (!person && !place) return (w.flags & kQuoted) == 0 && IsFunctionWord(w.lower);
      if (person && i == s.first && (w.flags & kSentence) != 0 && s.last > s.first + 1) {
        // "Россиянин Спицов": a common word that begins the sentence.
        const auto lemmas = forms_->Lemmas(w.lower);
        std::uint32_t c = model_->Classes(w.lower);
        for (std::size_t k = 0; k < lemmas.size(); ++k) c |= model_->Classes(lemmas[k]);
        constexpr std::uint32_t kNames =
            kFirstName | kSurname | kKnownPerson | kForeignName | kPatronymic;
        if (!lemmas.empty() && (c & kNames) == 0) return true;
      }
      return (w.flags & kLower) != 0 && (w.flags & kQuoted) == 0;
    };
    // "Воробьевых гор", "Белом доме": a lower-case noun after a
    // capitalised adjective is the place's own word.
    auto own_noun = [&](std::size_t i) {
      if (!place || !IsNoun(words[i])) return false;
      for (std::size_t t = i; t-- > s.first;) {
        if (!IsAdjective(words[t].lower)) return false;
        if ((words[t].flags & (kTitle | kQuoted)) != 0) return true;
      }
      return false;
    };
    while (s.first < s.last && trimmed(s.first)) ++s.first;
    while (s.last > s.first && trimmed(s.last - 1) && !own_noun(s.last - 1)) --s.last;
    if (s.first == s.last) return;
    if (person && s.last < words.size() && IsRoman(words[s.last]) &&
        (words[s.last].flags & kLineStart) == 0) {
      ++s.last;  // "Тутмоса III"
    }
    bool named = false;
    for (std::size_t i = s.first; i < s.last; ++i) {
      named |= (words[i].flags & (kTitle | kUpper | kSingle | kLatin | kQuoted)) != 0;
    }
    if (!named) return;
    // A lower-case Latin word other than "of", "the"... makes a run of
    // Latin words a sentence, not a name: "why isn't the Senate looking".
    // Nor is a run of Latin words inside an English sentence: the tagger
    // reads Russian ("... the Season was", "Article").
    if (!person) {
      auto english = [&](std::size_t i) {
        const Word& w = words[i];
        return (w.flags & (kLatin | kLower)) == (kLatin | kLower) && (w.flags & kDot) == 0 &&
               !IsLatinLink(w.lower);
      };
      bool latin = true;
      for (std::size_t i = s.first; i < s.last; ++i) {
        if (english(i)) return;
        latin &= (words[i].flags & (kLatin | kCyrillic)) != kCyrillic;
      }
      if (latin && ((s.first > 0 && english(s.first - 1)) ||
                    (s.last < words.size() && english(s.last)))) {
        return;
      }
    }
    // A lone common word that no list holds as a name is no person:
    // "Солнца", "Бог", "Сенат".
    if (person && s.last == s.first + 1) {
      const Word& w = words[s.first];
      const auto lemmas = forms_->Lemmas(w.lower);
      if (!lemmas.empty()) {
        std::uint32_t c = model_->Classes(w.lower);
        for (std::size_t k = 0; k < lemmas.size(); ++k) c |= model_->Classes(lemmas[k]);
        if ((c & (kFirstName | kSurname | kKnownPerson | kForeignName | kPatronymic)) == 0) return;
      }
    }
    // A first name that is also a common word, alone at the start of a
    // sentence before a lower-case word: "Вера в победу".
    if (person && s.last == s.first + 1) {
      const Word& w = words[s.first];
      const std::uint32_t c = model_->Classes(w.lower);
      const bool before_lower = s.last < words.size() && (words[s.last].flags & kLower) != 0;
      if ((w.flags & kSentence) != 0 && (c & kFirstName) != 0 && (c & kSurname) == 0 &&
          before_lower && !forms_->Lemmas(w.lower).empty()) {
        return;
      }
    }
    if (!person) {
      // A place or organisation ends in a noun: "Свободной", "Карибского"
      // alone are the start of a name cut short. A capitalised adjective
      // takes the lower-case noun after it ("Национального фронта", "Белом
      // доме", "Воробьевых гор"); without one a span whose last word is an
      // adjective no list knows goes.
      const Word& last = words[s.last - 1];
      if ((last.flags & (kCyrillic | kLatin | kUpper)) == kCyrillic) {
        const auto lemmas = forms_->Lemmas(last.lower);
        const bool adjective =
            lemmas.empty() ? EndsWithAny(last.lower, {"ого", "его", "ому", "ему", "ым", "ой",
                                                      "ую", "ых", "их", "ая", "ое", "ые", "ий",
                                                      "ый"})
                           : IsAdjective(last.lower);
        if (adjective && (last.flags & kTitle) != 0 && s.last < words.size() &&
            IsNoun(words[s.last])) {
          ++s.last;
        } else if (!lemmas.empty() && EndsWithAny(lemmas[0], {"ый", "ий", "ой"}) &&
                   (model_->Classes(last.lower) & (kGeoName | kTown | kGazetteer | kCountry |
                                                   kKnownPlace | kOrgName | kKnownOrg)) == 0) {
          return;
        }
      }
    }
    s.begin = words[s.first].begin;
    s.end = words[s.last - 1].end;
    out.push_back(s);
  };
  for (const Span& span : spans) {
    Span part = span;
    for (std::size_t i = span.first; i < span.last; ++i) {
      const Word& w = words[i];
      const Word* before = i > span.first ? &words[i - 1] : nullptr;
      bool cut = (w.flags & kPunct) != 0 && !Inside(w, span.type, before);
      // A name ends with its line.
      if ((w.flags & kLineStart) != 0 && i > span.first) {
        part.last = i;
        if (part.last > part.first) emit(part);
        part.first = i;
        continue;
      }
      // A word in capitals inside a person's name is another name ("ТАСС"),
      // unless it is the number of a ruler ("Рамзес II").
      if (span.type == Type::kPerson && (w.flags & kUpper) != 0 && (w.flags & kSingle) == 0 &&
          !IsRoman(w)) {
        cut = true;
      }
      if (span.type == Type::kPerson && (w.flags & kLower) != 0 && !IsParticle(w.lower)) cut = true;
      if (!cut) continue;
      part.last = i;
      if (part.last > part.first) emit(part);
      part.first = i + 1;
    }
    part.last = span.last;
    if (part.last > part.first) emit(part);
  }
  spans = std::move(out);
}

// On failure out is left as it was. Only unpacking can fail, since Build reports no errors.
util::Status Load(std::span<const unsigned char> gz, Model& out) {
  res::Prepared p = res::PrepareData(gz);
  if (!p.status.ok()) return p.status;
  out = Model::Build(p.text);
  return {};
}

}  // namespace lexora::ner
