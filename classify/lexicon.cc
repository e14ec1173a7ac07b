/*
 * Turns a list of tokens into a read-only table of stemmed words, phrase numbers and list hints.
 * Build interns each token and appends its entry in step, so a token's id is also its entry's
 * index.
 */
#include "classify/lexicon.h"

#include "res/lines.h"

namespace lexora::classify {

Lexicon Lexicon::Build(std::string_view tokens, const word::stem::Processor& lr,
                       const Store& seq, const Store& stop, const PhraseIndex& index) {
  Lexicon lexicon;
  std::string stems;
  res::ForEachLine(tokens, [&](std::string_view token) {
    const std::size_t known = lexicon.tokens_.size();
    // Interning a repeat yields an id below the old size; an entry for it would shift later ids.
    if (token.empty() || lexicon.tokens_.Intern(token) < known) return;
    lr.ProcessInto(token, &stems);
    const std::string_view word = stems.empty() ? token : std::string_view(stems);
    // The offset is taken before the append: with 5 bytes stored, a 3-byte word gets {5, 3}.
    lexicon.entries_.push_back({static_cast<std::uint32_t>(lexicon.words_.size()),
                                static_cast<std::uint32_t>(word.size()),
                                Phrase(index, stop, word), Hints(seq, stop, word)});
    lexicon.words_ += word;
  });
  lexicon.tokens_.ShrinkToFit();
  lexicon.entries_.shrink_to_fit();
  lexicon.words_.shrink_to_fit();
  return lexicon;
}

std::uint8_t Lexicon::Hints(const Store& seq, const Store& stop, std::string_view word) {
  std::uint8_t hints = 0;
  // One bit serves both lists, unlike the separate Extends and Follows bits.
  if (seq.Absorbs(word) || stop.Absorbs(word)) hints |= kAbsorbed;
  if (seq.Extends(word)) hints |= kSeqExtends;
  if (stop.Extends(word)) hints |= kStopExtends;
  if (seq.Follows(word)) hints |= kSeqFollows;
  if (stop.Follows(word)) hints |= kStopFollows;
  return hints;
}

std::size_t Lexicon::MemoryBytes() const {
  // Counts capacity, not size, since spare room is allocated too.
  return tokens_.MemoryBytes() + entries_.capacity() * sizeof(Entry) + words_.capacity();
}

}  // namespace lexora::classify
