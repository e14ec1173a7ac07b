#ifndef LEXORA_CLASSIFY_LEXICON_H_
#define LEXORA_CLASSIFY_LEXICON_H_

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classify/model.h"
#include "classify/store.h"
#include "util/bytes.h"
#include "util/flat_table.h"
#include "util/hash.h"
#include "util/prefetch.h"
#include "util/status.h"
#include "word/stem.h"

namespace lexora::classify {

// What the classifiers derive from one token of the tokenizer, worked out at
// start-up for the tokens of their training items: the token's word (its
// stems joined with "|", or the token itself when they come out empty) and,
// for each classifier (a view: its lists and its model), the lists' hints
// about the word and the word's phrase number. The classifiers of one text
// share the stemmer, so they share one lexicon: a token's record serves them
// all from the same memory. A fetcher looks most tokens of a text up here
// instead of stemming them; the rest it works out itself, with the same
// functions (HintsOf, PhraseOf), so a lexicon changes no token and no weight,
// only how fast they come.
//
// Layout, for a lookup that costs two cache lines, both of which a caller can
// ask for ahead (Prefetch, then PrefetchRecord): a util::FlatTable of slots,
// each with 31 bits of the token's hash and the place of its record; and the
// records one after the other, in the order of the token list (the most
// frequent first, so that the records a text reads most lie together). A
// record is a head (the token's and the word's sizes, whether the word's
// bytes stand apart, then the phrase number and the hints of each view),
// followed by the token's bytes, the word's bytes when the word is not the
// token's beginning, and the word's number. An id is the place of a record.
// A token or word longer than 255 bytes is left out (no token of the
// training items comes near).
//
// Pairs: the lexicon also knows what each view's lists answer about the join
// "w1_w2" of two of its words (Pair), for the pairs a list names (Store::
// EachPair: a few thousand), in a second util::FlatTable keyed by the two
// word numbers; any other pair of its words has no answer but "no". So the
// fetcher's usual question about the first two words of its window costs
// one probe, where joining them and asking both lists costs up to four
// lookups of the joined string.
//
// Read-only once built: any number of threads may read one at once.
class Lexicon {
 public:
  static constexpr std::uint32_t kNone = word::StringTable::kNone;

  // Hints: the lists' answers about a word.
  static constexpr std::uint8_t kAbsorbed = 1;      // a list Absorbs it
  static constexpr std::uint8_t kSeqExtends = 2;    // the sequence list Extends it
  static constexpr std::uint8_t kStopExtends = 4;   // the stop list Extends it
  static constexpr std::uint8_t kSeqFollows = 8;    // the sequence list says it Follows
  static constexpr std::uint8_t kStopFollows = 16;  // the stop list says it Follows

  // Pair answers: the lists' answers about the join "w1_w2" of two words.
  static constexpr std::uint8_t kPairSeq = 1;          // the sequence list Checks it
  static constexpr std::uint8_t kPairStop = 2;         // the stop list Checks it
  static constexpr std::uint8_t kPairSeqExtends = 4;   // the sequence list Extends it
  static constexpr std::uint8_t kPairStopExtends = 8;  // the stop list Extends it

  // The lists and the model of one classifier.
  struct View {
    const Store* seq;
    const Store* stop;
    const PhraseIndex* index;
  };

  Lexicon() : slots_(0), pairs_(0) {}  // holds no token
  // Works out each token of `tokens`, one a line (a repeated line counts
  // once), with the stemmer and, per view, the lists and model a classifier
  // uses: view v of the lexicon serves only fetchers over the same stemmer
  // and the same lists and model as views[v].
  static Lexicon Build(std::string_view tokens, const word::stem::Processor& lr,
                       std::span<const View> views);

  static std::uint8_t HintsOf(const Store& seq, const Store& stop, std::string_view word);
  // The phrase number of a classifier token, kNone when the model has none
  // or the stop list accepts the token (a classifier drops it then).
  static std::uint32_t PhraseOf(const PhraseIndex& index, const Store& stop,
                                std::string_view token) {
    const std::uint32_t id = index.Find(token);
    return id != PhraseIndex::kNone && stop.Check(token) ? kNone : id;
  }

  // The id of token (hash: word::StringTable::Hash of it), or kNone.
  std::uint32_t Find(std::string_view token, std::uint64_t hash) const {
    const std::uint32_t tag = Tag(hash);
    const Slot& slot = slots_.Walk(
        hash, [&](const Slot& s) { return s.tag == tag && Holds(s.at, token); });
    return Table::Empty(slot) ? kNone : slot.at;
  }

  // A lookup reads a slot, then a record. A caller that knows the tokens it
  // looks up next overlaps those misses: Prefetch(hash) asks for the slot,
  // and PrefetchRecord(hash), once the slot has arrived, for the record of
  // the first token there with the same hash bits, giving its id (a
  // candidate that Holds confirms), or kNone when the lexicon certainly
  // lacks the token. Both are hints and change nothing.
  void Prefetch(std::uint64_t hash) const { slots_.Prefetch(hash); }
  std::uint32_t PrefetchRecord(std::uint64_t hash) const {
    const std::uint32_t tag = Tag(hash);
    const Slot& slot = slots_.Walk(hash, [&](const Slot& s) { return s.tag == tag; });
    if (Table::Empty(slot)) return kNone;
    // A usual record fits in 32 bytes, which may straddle two lines.
    util::Prefetch(records_.data() + slot.at);
    util::Prefetch(records_.data() + slot.at + 31);
    return slot.at;
  }
  // Whether the record at id is token's.
  bool Holds(std::uint32_t id, std::string_view token) const {
    const char* record = records_.data() + id;
    return static_cast<std::uint8_t>(record[kTokenSize]) == token.size() &&
           util::SameBytes(record + head_size_, token.data(), token.size());
  }

  // What view `view` derives from the word of the token at id.
  std::uint8_t Hints(std::uint32_t id, std::size_t view) const {
    return static_cast<std::uint8_t>(records_[id + kPhrases + 4 * views_ + view]);
  }
  std::uint32_t Phrase(std::uint32_t id, std::size_t view) const {
    std::uint32_t phrase;
    std::memcpy(&phrase, records_.data() + id + kPhrases + 4 * view, 4);
    return phrase;
  }
  std::string_view Word(std::uint32_t id) const {
    const char* record = records_.data() + id;
    const char* token = record + head_size_;
    const auto token_size = static_cast<std::uint8_t>(record[kTokenSize]);
    return {record[kWordApart] ? token + token_size : token,
            static_cast<std::uint8_t>(record[kWordSize])};
  }

  // What view `view` answers about the join of the words of the tokens at
  // ids first and second (Pair answers), and where the join's phrase number
  // lies (PairPhrase) when a list Checks it; known is false when the
  // lexicon cannot tell: a word holds "_", or a list of the view cannot name
  // its pairs (Store::EachPair).
  struct PairAnswer {
    bool known;
    std::uint8_t answers;
    std::uint32_t at;
  };
  PairAnswer Pair(std::uint32_t first, std::uint32_t second, std::size_t view) const {
    const std::uint32_t a = WordNumber(first), b = WordNumber(second);
    if (view >= kPairViews || !((paired_views_ >> view) & 1) || a == kNone || b == kNone) {
      return {false, 0, kNone};
    }
    const PairSlot& slot = FindPair(PairKey(a, b));
    if (PairTable::Empty(slot)) return {true, 0, kNone};
    return {true, static_cast<std::uint8_t>((slot.answers >> (4 * view)) & 0xF), slot.at};
  }
  // The phrase number (PhraseOf) of the join of a pair whose answers hold
  // kPairSeq or kPairStop.
  std::uint32_t PairPhrase(std::uint32_t at, std::size_t view) const {
    return pair_phrases_[at * views_ + view];
  }
  // Asks for the memory Pair(first, second, ...) reads (a hint).
  void PrefetchPair(std::uint32_t first, std::uint32_t second) const {
    const std::uint32_t a = WordNumber(first), b = WordNumber(second);
    if (a != kNone && b != kNone) pairs_.Prefetch(PairHash(PairKey(a, b)));
  }

  std::size_t size() const { return slots_.size(); }
  std::size_t pairs() const { return pairs_.size(); }
  std::size_t MemoryBytes() const {
    return slots_.MemoryBytes() + records_.capacity() + pairs_.MemoryBytes() +
           pair_phrases_.capacity() * sizeof(std::uint32_t);
  }

 private:
  // The head of a record: three bytes, one spare, then a phrase number per
  // view, then the hints per view. After the token's (and the word's) bytes
  // comes the word's number, kNone for a word holding "_": the words of the
  // lists' pairs are named by it.
  static constexpr std::size_t kTokenSize = 0, kWordSize = 1, kWordApart = 2, kPhrases = 4;

  std::uint32_t WordNumber(std::uint32_t id) const {
    const char* record = records_.data() + id;
    const std::size_t at = head_size_ + static_cast<std::uint8_t>(record[kTokenSize]) +
                           (record[kWordApart] ? static_cast<std::uint8_t>(record[kWordSize]) : 0);
    std::uint32_t number;
    std::memcpy(&number, record + at, 4);
    return number;
  }

  // The pairs of words whose join a list of some view Checks or Extends,
  // with the answers of up to kPairViews views, four bits each, and the
  // join's phrase numbers, one per view, from pair_phrases_[at * views_] on.
  static constexpr std::size_t kPairViews = 8;
  struct PairSlot {
    std::uint64_t key;  // PairKey, never 0 in a used slot
    std::uint32_t at;
    std::uint32_t answers;
    bool operator==(const PairSlot&) const = default;
  };
  using PairTable = util::FlatTable<PairSlot>;
  const PairSlot& FindPair(std::uint64_t key) const {
    return pairs_.Walk(PairHash(key), [key](const PairSlot& s) { return s.key == key; });
  }
  static std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return (std::uint64_t{a} + 1) << 32 | b;
  }
  static std::uint64_t PairHash(std::uint64_t key) { return util::Fold(key, 0x9E3779B97F4A7C15u); }

  struct Slot {
    std::uint32_t tag;  // never 0 in a used slot
    std::uint32_t at;   // the record's place
    bool operator==(const Slot&) const = default;
  };
  using Table = util::FlatTable<Slot>;
  static std::uint32_t Tag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32) | 1;
  }

  Table slots_;
  std::vector<char> records_;
  std::size_t views_ = 0;
  std::size_t head_size_ = kPhrases;
  PairTable pairs_;
  std::vector<std::uint32_t> pair_phrases_;
  std::uint32_t paired_views_ = 0;  // bit v: the pairs of view v are all known
};

// Decompresses the embedded list of the training items' tokens
// ("/classify/tokens"), one a line, into out and releases the embedded bytes.
// Start-up only.
[[nodiscard]] util::Status LoadTokens(std::string& out);

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_LEXICON_H_
