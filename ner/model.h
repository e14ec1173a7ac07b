#ifndef LEXORA_NER_MODEL_H_
#define LEXORA_NER_MODEL_H_

// The name tagger: a structured averaged perceptron over BIO tags of people
// (PER), organisations (ORG) and places (LOC), trained by tools/ner.
//
// Model text (gzip in the program), one record a line, fields split at
// spaces; other lines are skipped:
//   T <from> <w0> .. <w6>   transition weights from tag <from> (7: the start)
//   L <form> <classes>      a lexicon form (lower case) and its class bits
//   W <feature> <w0> .. <w6> a feature's weight for each tag; <feature> is the
//                            hash of the feature in hexadecimal
//   S <type> <score>        the least score of a kept name of the type (0
//                            people, 1 organisations, 2 places); none: all kept
// Weights and scores are integers, thousandths of the trained value.
//
// Only words near a capitalised, Latin or digit-bearing word are tagged: the
// rest (runs of lower-case words) is outside every name. This keeps the cost
// to the few words of a text that may begin a name.
//
// Thread safety: a Model is only read after it is built; Tag may run on any
// number of threads at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ner/words.h"
#include "util/prefetch.h"
#include "util/status.h"
#include "word/forms.h"

namespace lexora::ner {

enum Tag : std::uint8_t { kO, kBPer, kIPer, kBOrg, kIOrg, kBLoc, kILoc };
inline constexpr int kTags = 7;
inline constexpr int kStart = 7;  // the transition row before the first word
inline constexpr int kLanes = 8;  // kTags rounded up for vector adds

enum class Type : std::uint8_t { kPerson, kOrganisation, kPlace };

// Classes of lexicon forms, a bit each.
enum LexClass : std::uint32_t {
  kFirstName = 1u << 0,
  kSurname = 1u << 1,
  kPatronymic = 1u << 2,
  kGeoName = 1u << 3,
  kOrgName = 1u << 4,
  kTown = 1u << 5,
  kGazetteer = 1u << 6,
  kKnownPerson = 1u << 7,  // a word of a person's name in the schema
  kKnownOrg = 1u << 8,
  kKnownPlace = 1u << 9,
  kCountry = 1u << 10,
  kForeignName = 1u << 11,
  kCommonWord = 1u << 12,  // set at run time: the forms dictionary has the word
  kOrgHead = 1u << 13,     // a noun that heads an organisation's name
  kLexClasses = 14,        // the classes above are features; those below are not
  kFemale = 1u << 16,      // a first name of a woman
  kMale = 1u << 17,        // a first name of a man
};
inline constexpr std::uint32_t kAllClasses = (1u << 18) - 1;
inline constexpr std::uint32_t kFeatureClasses = (1u << kLexClasses) - 1;

// A found name: words [first, last) of the text, bytes [begin, end).
struct Span {
  Type type = Type::kPerson;
  std::size_t first = 0, last = 0;
  std::size_t begin = 0, end = 0;
};

class Model {
 public:
  Model() = default;
  Model(Model&&) = default;
  Model& operator=(Model&&) = default;

  // Builds a model from its text. Never fails; an empty text makes an empty
  // model, which tags nothing.
  static Model Build(std::string_view text);

  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return count_; }

  // The lexicon classes of a lower-case form, 0 when it has none.
  std::uint32_t Classes(std::string_view form) const;
  // The same by the form's Hash (a Word's hash).
  std::uint32_t ClassesOfHash(std::uint64_t hash) const;
  // Starts loading the slot ClassesOfHash reads first.
  void PrefetchClasses(std::uint64_t hash) const {
    if (!lex_.empty()) util::Prefetch(&lex_[hash & lex_mask_]);
  }

  // The sums of a word's feature weights (Add), read out by Scores.
  struct Sums {
    std::array<std::int32_t, kLanes> lane{};  // lanes past the stored weights unused
    std::int32_t rest = 0;
  };
  // Adds a feature's weights to the sums; false when the model has none.
  // No branch hangs on the table's bytes, which mostly come from memory: a
  // mispredicted one would wait for its line and drop the loads after it.
  [[gnu::always_inline]] bool Add(std::uint64_t feature, Sums& sums) const {
    if (lines_.empty()) return false;
    const std::uint32_t tag = static_cast<std::uint32_t>(feature >> (32 + kCodeBits));
    const std::size_t line = LineOf(feature);
    unsigned found = Holding(lines_[line], tag);
    const Entry* e = Pick(found, lines_[line], &kNothing);
    if (Spilled(line)) {
      const Line& a = spill_[SpillLine(feature, 0)];
      const Line& b = spill_[SpillLine(feature, 1)];
      const unsigned in_a = Holding(a, tag), in_b = Holding(b, tag);
      e = Pick(in_b, b, Pick(in_a, a, e));
      found |= in_a | in_b;
    }
    AddEntry(*e, feature, sums);
    return found != 0;
  }
  // The emission scores of the tags (kTags floats) from the sums of a word.
  static void Scores(const Sums& sums, float* out) {
    std::int32_t stored = 0;
    for (int t = 0; t < kStored; ++t) {
      out[t] = static_cast<float>(sums.lane[t]);
      stored += sums.lane[t];
    }
    out[kTags - 1] = static_cast<float>(sums.rest - stored);
  }
  // Starts loading the line a feature's lookup reads first (the spill
  // table is small enough to stay cached).
  void Prefetch(std::uint64_t feature) const {
    if (!lines_.empty()) util::Prefetch(&lines_[LineOf(feature)]);
  }
  // Transition weights in thousandths, row kStart before the first word.
  const std::array<std::array<float, kTags>, kTags + 1>& Transitions() const { return trans_; }
  // The least score (see SpanScore) of a name of the type that is kept.
  float MinScore(Type type) const { return min_score_[static_cast<int>(type)]; }

 private:
  // The feature weights: four features a 64-byte line, the line chosen by
  // the feature's hash, about six sevenths of the entries used. The rows a
  // full line cannot take go to a small table of lines of their own
  // (spill_), each in one of two lines (cuckoo placement), read for the
  // lines marked spilled. So a lookup loads one line of a megabyte or so,
  // or three, two of them from a table that mostly stays cached.
  //
  // The perceptron's updates add to one tag what they take from another,
  // so a feature's weights sum to 0 but for the rounding of each: the last
  // weight is the sum (a code of three bits) less the others, and the few
  // features whose sum a code cannot hold keep it in wide_. A feature is
  // known by the 29 high bits of its hash and by its lines: two features a
  // text reads that share all of them are out of reach.
  static constexpr int kPerLine = 4;
  static constexpr int kStored = kTags - 1;  // weights an entry holds
  static constexpr int kCodeBits = 3;
  static constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;
  static constexpr std::int32_t kCodeBias = 3;  // code = sum + kCodeBias
  static constexpr std::uint32_t kWide = kCodeMask;  // the sum is in wide_
  struct Entry {
    std::array<std::int16_t, kStored> w{};
    std::uint32_t key = 0;  // the feature's high bits, then its code; 0: empty
  };
  static_assert(sizeof(Entry) == 16);
  struct alignas(64) Line {
    std::array<Entry, kPerLine> e{};
  };
  static constexpr Entry kNothing{{}, static_cast<std::uint32_t>(kCodeBias)};  // adds 0

  std::size_t LineOf(std::uint64_t feature) const {
    return static_cast<std::size_t>((feature & 0xFFFFFFFFu) * line_count_ >> 32);
  }
  bool Spilled(std::size_t line) const { return (spilled_[line / 64] >> line % 64 & 1) != 0; }
  // The spill table's line `which` (0 or 1) of a feature.
  std::size_t SpillLine(std::uint64_t feature, int which) const {
    const std::uint64_t bits = feature * (which == 0 ? 0x9E3779B97F4A7C15ull : 0xC2B2AE3D27D4EB4Full) >> 32;
    return static_cast<std::size_t>(bits * spill_count_ >> 32);
  }
  // The first entry of the line that `found` marks (Holding), or `none`
  // when it marks none: indexed, so that the compiler makes no branch of it.
  static const Entry* Pick(unsigned found, const Line& line, const Entry* none) {
    const Entry* const pick[2] = {none, &line.e[__builtin_ctz(found | 1u << kPerLine) % kPerLine]};
    return pick[found != 0];
  }
  // Whether the entry holds the feature with the high bits `tag`.
  static bool Holds(const Entry& e, std::uint32_t tag) {
    return (e.key >> kCodeBits) == tag && (e.key & kCodeMask) != 0;
  }
  // A bit for each entry of the line that holds the feature: compared all
  // at once, as a branch on each would be mispredicted about once a lookup.
  static unsigned Holding(const Line& l, std::uint32_t tag) {
#if defined(__SSE2__)
    const auto* v = reinterpret_cast<const __m128i*>(l.e.data());
    // The keys, the last four bytes of each entry.
    const __m128i keys = _mm_unpackhi_epi64(_mm_unpackhi_epi32(_mm_load_si128(v), _mm_load_si128(v + 1)),
                                            _mm_unpackhi_epi32(_mm_load_si128(v + 2), _mm_load_si128(v + 3)));
    const __m128i same = _mm_cmpeq_epi32(_mm_srli_epi32(keys, kCodeBits),
                                         _mm_set1_epi32(static_cast<int>(tag)));
    const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(keys, _mm_set1_epi32(kCodeMask)),
                                          _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(empty, same))));
#else
    unsigned found = 0;
    for (int k = 0; k < kPerLine; ++k) found |= static_cast<unsigned>(Holds(l.e[k], tag)) << k;
    return found;
#endif
  }
  void AddEntry(const Entry& e, std::uint64_t feature, Sums& sums) const {
    // Eight lanes at a time, the entry's key read as the last two: vector adds.
    std::array<std::int16_t, kLanes> w;
    __builtin_memcpy(w.data(), &e, sizeof w);
    for (int t = 0; t < kLanes; ++t) sums.lane[t] += w[t];
    const std::uint32_t code = e.key & kCodeMask;
    sums.rest += code != kWide ? static_cast<std::int32_t>(code) - kCodeBias : WideSum(feature);
  }
  std::int32_t WideSum(std::uint64_t feature) const;
  // Places the rows that full lines left over in spill_; false when they do
  // not fit.
  template <class KeyOf, class EntryOf>
  bool PlaceSpilled(const std::vector<std::size_t>& rows, KeyOf&& key_of, EntryOf&& entry_of);
  // Fills the tables with the rows of feature weights.
  void PlaceWeights(std::vector<std::pair<std::uint64_t, std::array<std::int16_t, kTags>>>& rows);

  std::vector<Line> lines_;
  std::uint64_t line_count_ = 0;
  std::vector<std::uint64_t> spilled_;  // a bit a line
  std::vector<Line> spill_;
  std::uint64_t spill_count_ = 0;
  std::vector<std::pair<std::uint64_t, std::int32_t>> wide_;  // feature, sum; by feature
  std::size_t count_ = 0;
  std::array<std::array<float, kTags>, kTags + 1> trans_{};
  std::array<float, 3> min_score_{-1e30f, -1e30f, -1e30f};
  // The lexicon, one word a slot: the form's hash with its low kClassBits
  // bits replaced by the form's classes (0: empty). Hashes stand for the
  // forms; 46 bits of hash beside the slot's place keep collisions out of
  // reach for a lexicon of this size.
  static constexpr int kClassBits = 18;
  static std::uint64_t LexKey(std::uint64_t hash);
  std::vector<std::uint64_t> lex_;
  std::size_t lex_mask_ = 0;
};

// The per-word facts the features read: lexicon classes of the word and of
// its lemmas, and whether the forms dictionary knows the word.
void Annotate(const Model& model, const word::forms::Index* forms, std::span<const Word> words,
              std::vector<std::uint32_t>& classes);

// The features of word i (hashes; 0 never occurs).
void Features(std::span<const Word> words, std::span<const std::uint32_t> classes,
              std::size_t i, std::vector<std::uint64_t>& out);

// The runs of words the tagger looks at, as [first, last) pairs.
void Islands(std::span<const Word> words, std::vector<std::pair<std::size_t, std::size_t>>& out);

// The best tag sequence for n words under the emission scores (n x kTags,
// row by row) and the transitions; an inside tag never follows anything but
// its own type's tags.
void Viterbi(std::span<const float> emissions, std::size_t n,
             const std::array<std::array<float, kTags>, kTags + 1>& trans, std::uint8_t* out);

// A name's score: the least, over its words, of the word's emission score
// for its tag above the score for O (thousandths). Names the tagger reads
// with little evidence score low.
float SpanScore(const Span& span, std::span<const float> margins);

// The names of a tag sequence over words[first, first + tags.size()).
void Spans(std::span<const Word> words, std::size_t first, std::span<const std::uint8_t> tags,
           std::vector<Span>& out);

// Tags a text. Holds references to the model and the forms dictionary,
// which must outlive it.
class Tagger {
 public:
  Tagger(const Model& model, const word::forms::Index& forms) : model_(&model), forms_(&forms) {}

  // The names of the text in order of their first byte, with its words
  // (cased, with offsets), each span refined (see Refine); names scoring
  // below the model's threshold of their type are left out, and the kept
  // ones read as bodies where Bodies says so.
  void Tag(std::string_view text, std::vector<Word>& words, std::vector<Span>& spans) const;

  // The names of bodies that the tagger reads in part, from the nouns that
  // head an organisation's name (kOrgHead):
  //   - a head with at most three lower-case words after it, before a name,
  //     is a body with that name: "Министерство внутренних дел Пакистана",
  //     "администрации США", "пресс-служба МЧС"; the name stays too (a
  //     place or person named inside a body's name is named in the text);
  //   - a head right before a quoted name that is no name yet: "партии
  //     «Новые правые»";
  //   - a place whose words hold a head is a body: "Большого театра";
  //   - a web address is the site's body: "NEWSru.com".
  // Spans stay in order of their first byte.
  void Bodies(std::span<const Word> words, std::vector<Span>& spans) const;

  // Cuts what a name never holds from the spans: punctuation inside a
  // person's or place's name splits it; lower-case words at the edges of
  // a person's or place's name, prepositions, conjunctions and particles at
  // the edges of an organisation's and words in capitals inside a person's
  // name go; a span without a capitalised, Latin or quoted word, or a place or
  // organisation ending in an adjective that no list knows, is dropped.
  void Refine(std::span<const Word> words, std::vector<Span>& spans) const;

  // The tags of the given words (the trainer's measurement uses it too) and,
  // when margins is not null, each word's emission score for its tag above
  // the score for O (0 outside the tagged runs).
  void TagWords(std::span<const Word> words, std::vector<std::uint8_t>& tags,
                std::vector<float>* margins = nullptr) const;

  // Tag without the score threshold: every name with its score (the
  // trainer chooses the threshold with it).
  void TagScored(std::string_view text, std::vector<Word>& words, std::vector<Span>& spans,
                 std::vector<float>& scores) const;

  const Model& model() const { return *model_; }
  const word::forms::Index& forms() const { return *forms_; }

 private:
  // Whether a word heads a body's name (kOrgHead; the lexicon holds every
  // form of the heads).
  bool IsOrgHead(const Word& w) const;
  // Whether a lower-case word is a country's adjective ("украинское"), and
  // whether it heads a state's body ("правительство", "министерства").
  bool CountryAdjective(std::string_view lower) const;
  bool StateHead(std::string_view lower) const;
  // Whether a lower-case word may stand between a body's head and the name
  // it holds: a noun or adjective in an oblique case ("внутренних дел",
  // "президента"), or "по", "при" ("Комитет по иностранным делам"). A word
  // that is its own lemma (a nominative, most prepositions) or a form of a
  // verb ends the body: "Лига вынесла решение просить ООН".
  bool InsideBody(const Word& w) const;
  // Whether a word before a body's head is an adjective of the body's name
  // (its first lemma is one: "главой" has the lemma главый too).
  bool BodyAdjective(const Word& w) const;
  // Whether a lower-case word is a noun, and whether a word is an adjective,
  // as far as their lemmas tell (an unknown word by its ending).
  bool IsNoun(const Word& w) const;
  bool IsAdjective(std::string_view lower) const;

  const Model* model_;
  const word::forms::Index* forms_;
};

// Loads a model from one gzip stream; on a bad gzip header returns the error
// and leaves out unchanged.
util::Status Load(std::span<const unsigned char> gz, Model& out);

// Loads the embedded "/ner" text into `out` and releases the embedded bytes.
// Start-up only.
util::Status Init(Model& out);

}  // namespace lexora::ner

#endif  // LEXORA_NER_MODEL_H_
