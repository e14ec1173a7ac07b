#ifndef LEXORA_CLASSIFY_LEXICON_H_
#define LEXORA_CLASSIFY_LEXICON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classify/model.h"
#include "classify/store.h"
#include "util/prefetch.h"
#include "util/status.h"
#include "word/stem.h"
#include "word/string_table.h"

namespace lexora::classify {

// What a classifier derives from one token of the tokenizer, worked out at
// start-up for the frequent tokens of the language: the token's word (its
// stems joined with "|", or the token itself when they come out empty), the
// lists' hints about the word, and the word's phrase number. A fetcher looks
// most tokens of a text up here instead of stemming them; the rest it works
// out itself, with the same functions (Hints, Phrase), so a lexicon changes
// no token and no weight, only how fast they come.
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

  struct Entry {
    std::uint32_t word_at, word_size;  // the word in words_
    std::uint32_t phrase;              // Phrase of the word
    std::uint8_t hints;                // Hints of the word
  };

  Lexicon() = default;  // holds no token
  // Works out each token of `tokens`, one a line (a repeated line counts
  // once), with the stemmer, lists and model a classifier uses: the lexicon
  // serves only fetchers over the same three.
  static Lexicon Build(std::string_view tokens, const word::stem::Processor& lr,
                       const Store& seq, const Store& stop, const PhraseIndex& index);

  static std::uint8_t Hints(const Store& seq, const Store& stop, std::string_view word);
  // The phrase number of a classifier token, kNone when the model has none
  // or the stop list accepts the token (a classifier drops it then).
  static std::uint32_t Phrase(const PhraseIndex& index, const Store& stop, std::string_view token) {
    const std::uint32_t id = index.Find(token);
    return id != PhraseIndex::kNone && stop.Check(token) ? kNone : id;
  }

  // The id of token (hash: word::StringTable::Hash of it), or kNone.
  std::uint32_t Find(std::string_view token, std::uint64_t hash) const {
    if (token.size() > tokens_.max_length()) return kNone;
    return tokens_.Find(token, hash, [this](std::uint32_t id) { util::Prefetch(&entries_[id]); });
  }
  // Asks for the memory Find(token, hash) reads first (a hint).
  void Prefetch(std::uint64_t hash) const { tokens_.Prefetch(hash); }

  const Entry& At(std::uint32_t id) const { return entries_[id]; }
  std::string_view Word(std::uint32_t id) const {
    return std::string_view(words_).substr(entries_[id].word_at, entries_[id].word_size);
  }
  std::size_t size() const { return entries_.size(); }
  std::size_t MemoryBytes() const;

 private:
  word::StringTable tokens_;  // id = place in entries_
  std::vector<Entry> entries_;
  std::string words_;
};

// Decompresses the embedded list of frequent tokens ("/classify/tokens"),
// one a line, into out and releases the embedded bytes. Start-up only.
[[nodiscard]] util::Status LoadTokens(std::string& out);

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_LEXICON_H_
