/*
 * Builds the lexicon in three steps: one pass over the token list counts its lines to size the
 * slot table, a second writes a record for each new token and numbers the words, and the last asks
 * the lists for their pairs and stores the answers for all views. The pair step has to follow the
 * second pass, because a pair is dropped when either of its words has no number.
 */
#include "classify/lexicon.h"

#include <cstring>

#include "res/lines.h"

namespace lexora::classify {

Lexicon Lexicon::Build(std::string_view tokens, const word::stem::Processor& lr,
                       std::span<const View> views) {
  Lexicon lexicon;
  lexicon.views_ = views.size();
  // Per view, four bytes of phrase number and one of hints: with two views the phrase numbers lie
  // at 4 and 8, the hints at 12 and 13, and the token starts at 14.
  lexicon.head_size_ = kPhrases + 5 * views.size();
  lexicon.pairs_ = PairTable(0);
  std::size_t lines = 0;
  res::ForEachLine(tokens, [&](std::string_view) { ++lines; });
  lexicon.slots_ = Table(lines);
  std::vector<char>& records = lexicon.records_;
  word::StringTable words;  // the word numbers
  std::string stems;
  res::ForEachLine(tokens, [&](std::string_view token) {
    const std::uint64_t hash = word::StringTable::Hash(token);
    // Sizes are kept in one byte, hence the limit of 255. Find sees the records written so far, so
    // the first of several equal lines wins.
    if (token.empty() || token.size() > 0xFF || lexicon.Find(token, hash) != kNone) return;
    lr.ProcessInto(token, &stems);
    const std::string_view word = stems.empty() ? token : std::string_view(stems);
    if (word.size() > 0xFF) return;
    const auto at = static_cast<std::uint32_t>(records.size());
    const bool apart = !token.starts_with(word);
    records.resize(at + lexicon.head_size_);
    records[at + kTokenSize] = static_cast<char>(token.size());
    records[at + kWordSize] = static_cast<char>(word.size());
    records[at + kWordApart] = apart;
    for (std::size_t v = 0; v < views.size(); ++v) {
      const std::uint32_t phrase = PhraseOf(*views[v].index, *views[v].stop, word);
      std::memcpy(&records[at + kPhrases + 4 * v], &phrase, 4);
      records[at + kPhrases + 4 * views.size() + v] =
          static_cast<char>(HintsOf(*views[v].seq, *views[v].stop, word));
    }
    records.insert(records.end(), token.begin(), token.end());
    if (apart) records.insert(records.end(), word.begin(), word.end());
    // A word holding "_" gets no number, as its joins could be cut in more than one place; Pair
    // then reports such a pair as not known.
    const std::uint32_t number =
        word.find('_') == std::string_view::npos ? words.Intern(word) : kNone;
    const auto* bytes = reinterpret_cast<const char*>(&number);
    records.insert(records.end(), bytes, bytes + 4);
    lexicon.slots_.Place(hash, {Tag(hash), at});
  });

  // The answers about every pair a list names, for all views at once.
  const auto answer = [&](std::string_view join) {
    const std::size_t cut = join.find('_');
    const std::uint32_t a = words.Find(join.substr(0, cut));
    const std::uint32_t b = words.Find(join.substr(cut + 1));
    if (a == kNone || b == kNone) return;
    const std::uint64_t key = PairKey(a, b);
    // Several lists may name the same pair; its first naming already answered for every view.
    if (!PairTable::Empty(lexicon.FindPair(key))) return;
    // The pair's row in pair_phrases_: with two views, the pair at 2 owns entries 4 and 5. Every
    // view must therefore push one entry, even past kPairViews.
    PairSlot pair{key, static_cast<std::uint32_t>(lexicon.pairs_.size()), 0};
    for (std::size_t v = 0; v < views.size(); ++v) {
      const View& view = views[v];
      std::uint32_t answers = 0;
      if (view.seq->Check(join)) answers |= kPairSeq;
      if (view.stop->Check(join)) answers |= kPairStop;
      if (view.seq->Extends(join)) answers |= kPairSeqExtends;
      if (view.stop->Extends(join)) answers |= kPairStopExtends;
      const bool checked = answers & (kPairSeq | kPairStop);
      lexicon.pair_phrases_.push_back(checked ? PhraseOf(*view.index, *view.stop, join) : kNone);
      if (v < kPairViews) pair.answers |= answers << (4 * v);
    }
    if (lexicon.pairs_.Crowded()) {
      lexicon.pairs_.Grow([](const PairSlot& s) { return PairHash(s.key); });
    }
    lexicon.pairs_.Place(PairHash(key), pair);
  };
  for (std::size_t v = 0; v < views.size() && v < kPairViews; ++v) {
    // Only when both lists name all their pairs may Pair read a missing pair as "no".
    if (views[v].seq->EachPair(answer) && views[v].stop->EachPair(answer)) {
      lexicon.paired_views_ |= std::uint32_t{1} << v;
    }
  }
  // Room for PrefetchRecord's second line after the last record.
  records.resize(records.size() + 32, 0);
  records.shrink_to_fit();
  return lexicon;
}

std::uint8_t Lexicon::HintsOf(const Store& seq, const Store& stop, std::string_view word) {
  std::uint8_t hints = 0;
  if (seq.Absorbs(word) || stop.Absorbs(word)) hints |= kAbsorbed;
  if (seq.Extends(word)) hints |= kSeqExtends;
  if (stop.Extends(word)) hints |= kStopExtends;
  if (seq.Follows(word)) hints |= kSeqFollows;
  if (stop.Follows(word)) hints |= kStopFollows;
  return hints;
}

}  // namespace lexora::classify
