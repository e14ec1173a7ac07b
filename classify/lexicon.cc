#include "classify/lexicon.h"

#include <cstring>

#include "res/lines.h"

namespace lexora::classify {

Lexicon Lexicon::Build(std::string_view tokens, const word::stem::Processor& lr,
                       std::span<const View> views) {
  Lexicon lexicon;
  lexicon.views_ = views.size();
  lexicon.head_size_ = kPhrases + 5 * views.size();
  std::size_t lines = 0;
  res::ForEachLine(tokens, [&](std::string_view) { ++lines; });
  lexicon.slots_ = Table(lines);
  std::vector<char>& records = lexicon.records_;
  std::string stems;
  res::ForEachLine(tokens, [&](std::string_view token) {
    const std::uint64_t hash = word::StringTable::Hash(token);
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
    lexicon.slots_.Place(hash, {Tag(hash), at});
  });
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
