#ifndef LEXORA_CLASSIFY_VOCABULARY_H_
#define LEXORA_CLASSIFY_VOCABULARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/bytes.h"
#include "util/prefetch.h"
#include "word/string_table.h"

namespace lexora::classify {

// What the fetcher derives from one token of the tokenizer, kept so that a
// token seen before costs one hash probe instead of stemming and list
// lookups: its word (the stems joined with "|", or the token itself), the
// lists' hints about that word, and one number its user keeps with it (the
// classifier keeps the word's phrase).
//
// A vocabulary holds for one context: the two stores of the stemmer, the
// sequence and stop lists, and the user's own memo context, each named by its
// stamp (word/serial.h). When every stamp but the user's is known (not 0) the
// vocabulary goes back to a per-thread pool after its document and is lent
// again to the next fetcher of the same context on that thread, so the words
// of one document serve the next ones (the frequent words of a language are
// few). Otherwise it lives for one document.
//
// Layout: entries of 24 bytes in one array (id = entry number), token and
// word bytes in one arena (a word equal to its token is not stored twice),
// and an open-addressing table of slots (linear probing, power-of-two size,
// at most half full), each with a key (id + 1 in the low bits, the same bits
// of the token's hash above them, as in word::StringTable) and the place of
// the token's bytes, so that both misses of a lookup can start at once.
// A token longer than kMaxTokenBytes (no word is) gets an entry whose token
// and word are kept apart, and no slot: it is never found again, so it is
// stemmed afresh each time, and the arena's 32-bit offsets stay far from
// overflowing whatever the input.
//
// Bounds: at most kMaxWords entries and about kMaxBytes of text. A user asks
// Full() before Add, and makes room with Renew, which keeps the entries met
// most often (the user counts each use with Met) within half of each bound,
// so that the next Renew comes after as many new words again.
//
// Thread safety: a vocabulary is used by one thread at a time; the pool is
// per thread, so no lock is taken.
class Vocabulary {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // The memo of an entry nobody has written yet.
  static constexpr std::uint32_t kMemoUnset = 0xFFFFFFFE;
  static constexpr std::size_t kMaxWords = 32768;
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxTokenBytes = 1024;

  // Entry flags: the lists' answers about the word.
  static constexpr std::uint8_t kAbsorbed = 1;      // a list Absorbs it
  static constexpr std::uint8_t kSeqExtends = 2;    // the sequence list Extends it
  static constexpr std::uint8_t kStopExtends = 4;   // the stop list Extends it
  static constexpr std::uint8_t kSeqFollows = 8;    // the sequence list says it Follows
  static constexpr std::uint8_t kStopFollows = 16;  // the stop list says it Follows

  // Pair flags: the lists' answers about the join "w1_w2" of two words.
  static constexpr std::uint8_t kPairSeq = 1;          // the sequence list Checks it
  static constexpr std::uint8_t kPairStop = 2;         // the stop list Checks it
  static constexpr std::uint8_t kPairSeqExtends = 4;   // the sequence list Extends it
  static constexpr std::uint8_t kPairStopExtends = 8;  // the stop list Extends it
  static constexpr std::uint8_t kPairUnknown = 0xFF;   // not kept
  static constexpr std::size_t kMaxPairs = 16384;

  // The stamps that name a context; 0 is unknown.
  struct Context {
    std::uint64_t fixed = 0, suffix = 0, seq = 0, stop = 0, memo = 0;
    bool operator==(const Context&) const = default;
    // Whether answers may be kept beyond one document.
    bool Lasting() const { return fixed != 0 && suffix != 0 && seq != 0 && stop != 0; }
  };

  struct Entry {
    // The token's and the word's bytes in the arena; for a long token,
    // token_at is its place in longs_.
    std::uint32_t token_at, token_size;
    std::uint32_t word_at, word_size;
    std::uint32_t memo;
    std::uint8_t flags;
    std::uint8_t met = 0;  // times found since added or last kept (saturates)
  };

  explicit Vocabulary(const Context& context);

  // A vocabulary for the context: a pooled one of this thread when there is
  // one, else a new one. Give it back with Return.
  static std::unique_ptr<Vocabulary> Borrow(const Context& context);
  // Puts a vocabulary into the pool of the calling thread (or frees it when
  // its context does not last or the pool is full: the least recently
  // returned one then goes).
  static void Return(std::unique_ptr<Vocabulary> vocabulary);

  const Context& context() const { return context_; }

  // The id of token (hash: word::StringTable::Hash of it), or kNone.
  std::uint32_t Find(std::string_view token, std::uint64_t hash) const {
    return Probe(hash, [&](std::uint32_t id, Slot) { return Holds(id, token); });
  }

  // A lookup of a token costs up to three cache misses, one after the
  // other: its slot, then its entry and bytes. A caller that knows the
  // tokens it looks up next overlaps them: Prefetch(hash) asks for the slot,
  // and PrefetchEntry(hash), once the slot has arrived, for the entry and
  // bytes of the first token there with the same hash bits. Both are hints:
  // they change nothing and may be called any time. PrefetchEntry gives
  // that token's id (kNone when there is none): a candidate that Holds can
  // confirm later instead of a second walk of the slots.
  void Prefetch(std::uint64_t hash) const { util::Prefetch(&slots_[hash & mask_]); }
  std::uint32_t PrefetchEntry(std::uint64_t hash) const {
    return Probe(hash, [&](std::uint32_t id, Slot slot) {
      util::Prefetch(&entries_[id]);
      util::Prefetch(arena_.data() + slot.token_at);
      return true;
    });
  }
  // Whether entry id, an id given out since the last Renew, is token's: then
  // Find(token, ...) gives id.
  bool Holds(std::uint32_t id, std::string_view token) const {
    return util::Same(Token(id), token);
  }

  // Adds a token that Find does not know, with its word, flags and memo;
  // returns its id. Views given out before may dangle afterwards.
  std::uint32_t Add(std::string_view token, std::uint64_t hash, std::string_view word,
                    std::uint8_t flags, std::uint32_t memo = kMemoUnset);

  // The flags kept for the pair of entries (first, second), or kPairUnknown.
  std::uint8_t FindPair(std::uint32_t first, std::uint32_t second) const {
    const std::size_t i = PairAt(first, second);
    return i == kNoPair ? kPairUnknown : pair_flags_[i];
  }
  // Asks for the place FindPair(first, second) reads first (a hint).
  void PrefetchPair(std::uint32_t first, std::uint32_t second) const {
    const std::size_t i = PairSlot(PairKey(first, second));
    util::Prefetch(&pair_keys_[i]);
    util::Prefetch(&pair_flags_[i]);
  }
  // Keeps the flags and memo of a pair FindPair does not know. When
  // kMaxPairs are kept, the pairs are forgotten first (the entries stay).
  void AddPair(std::uint32_t first, std::uint32_t second, std::uint8_t flags,
               std::uint32_t memo = kMemoUnset);
  // The memo kept with the pair (first, second), as Entry::memo is with a
  // word, or nullptr when the pair is not kept. Valid until the next AddPair
  // or Renew.
  std::uint32_t* PairMemo(std::uint32_t first, std::uint32_t second) {
    const std::size_t i = PairAt(first, second);
    return i == kNoPair ? nullptr : &pair_memos_[i];
  }

  // Counts a use of the entry that Find returned (see Renew).
  void Met(std::uint32_t id) {
    std::uint8_t& met = entries_[id].met;
    if (met != 0xFF) ++met;
  }

  // No room for another entry within the bounds.
  bool Full() const {
    return entries_.size() >= kMaxWords || arena_.size() + long_bytes_ >= kMaxBytes;
  }
  // Makes room when full. Keeps the entries that `ids` names, and of the
  // others those met most often since they were added or last kept (met at
  // least once), within half of each bound; drops the rest, and the pairs
  // of a dropped entry (a pair of two kept ones stays, with its memo). The
  // kept entries get new ids: those in `ids` are rewritten in place. The
  // frequent words of a language so stay known while rare ones come and go.
  // Each kept entry's count is halved, so that old fame fades.
  void Renew(std::span<std::uint32_t> ids);

  std::size_t size() const { return entries_.size(); }
  Entry& At(std::uint32_t id) { return entries_[id]; }
  const Entry& At(std::uint32_t id) const { return entries_[id]; }
  std::string_view Token(std::uint32_t id) const {
    const Entry& e = entries_[id];
    if (e.flags & kLong) return longs_[e.token_at].token;
    return {arena_.data() + e.token_at, e.token_size};
  }
  std::string_view Word(std::uint32_t id) const {
    const Entry& e = entries_[id];
    if (e.flags & kLong) return longs_[e.token_at].word;
    return {arena_.data() + e.word_at, e.word_size};
  }

 private:
  static constexpr std::uint8_t kLong = 0x80;  // flag: a long token, kept in longs_

  struct Long {
    std::string token, word;
  };
  struct Slot {
    std::uint32_t key;       // 0: empty
    std::uint32_t token_at;  // Entry::token_at of the entry
  };

  // Walks the slots from hash's own and calls match(id, slot) for each entry
  // whose slot holds the same hash bits, until it returns true; gives that
  // id, or kNone at the first empty slot.
  template <typename Match>
  std::uint32_t Probe(std::uint64_t hash, Match match) const {
    const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32) & tag_mask_;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot slot = slots_[i];
      if (slot.key == 0) return kNone;
      if ((slot.key & tag_mask_) != tag) continue;
      const std::uint32_t id = (slot.key & ~tag_mask_) - 1;
      if (match(id, slot)) return id;
    }
  }
  void Resize(std::size_t slots);
  void Place(std::uint32_t id, std::uint64_t hash);
  // Never 0, the key of an empty pair slot.
  static std::uint64_t PairKey(std::uint32_t first, std::uint32_t second) {
    return (std::uint64_t{first} + 1) << 32 | second;
  }
  std::size_t PairSlot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 40) & pair_mask_;
  }
  // The slot holding the pair (first, second), or kNoPair.
  static constexpr std::size_t kNoPair = ~std::size_t{0};
  std::size_t PairAt(std::uint32_t first, std::uint32_t second) const {
    const std::uint64_t key = PairKey(first, second);
    for (std::size_t i = PairSlot(key);; i = (i + 1) & pair_mask_) {
      if (pair_keys_[i] == key) return i;
      if (pair_keys_[i] == 0) return kNoPair;
    }
  }
  // Puts a pair into the first free slot from its own (there is one).
  void PlacePair(std::uint64_t key, std::uint8_t flags, std::uint32_t memo);
  void ClearPairs();

  Context context_;
  std::vector<Entry> entries_;
  std::string arena_;
  std::vector<Long> longs_;
  std::size_t long_bytes_ = 0;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::uint32_t tag_mask_ = 0;  // the hash bits of a slot; the rest is id + 1
  // The pairs: an open-addressing table (linear probing, power-of-two size,
  // at most half full) of PairKey, flags and memo side by side.
  std::vector<std::uint64_t> pair_keys_;
  std::vector<std::uint8_t> pair_flags_;
  std::vector<std::uint32_t> pair_memos_;
  std::size_t pair_mask_ = 0;
  std::size_t pairs_ = 0;
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_VOCABULARY_H_
