#include "classify/classifier.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "classify/fetcher.h"

namespace lexora::classify {

// Room the token set starts with.
constexpr std::size_t kTokenRoom = 20480;

// How many new phrases after its own a phrase's terms are fetched (see Run).
constexpr std::size_t kTermsLag = 4;

template <typename Input>
WordMapResult Classifier::Collect(Input input) const {
  NewFetcherResult made = Fetcher::New(input, seq_, stop_, lr_);
  if (made.fetcher == nullptr) return {{}, std::move(made.status)};
  Fetcher& fetcher = *made.fetcher;
  WordMapResult result;
  result.tokens.reserve(kTokenRoom);
  while (const std::optional<std::string_view> token = fetcher.Token()) {
    if (stop_->Check(*token)) continue;
    if (result.tokens.find(*token) == result.tokens.end()) result.tokens.emplace(*token);
  }
  fetcher.Close();
  return result;
}

// wordMap and Score in one pass, with the same result: a token without a
// phrases entry cannot score, so only tokens with one are kept, by their
// phrase number, in the order of their first occurrence. A token the stop
// list accepts is dropped before its number counts as seen: the same number
// always stands for the same text, which the stop list always answers alike,
// so every later token with that number is dropped too. A number seen once is
// not looked at again. A word of the lexicon comes with its number.
template <typename Input>
ClassifyResult Classifier::Run(Input input) const {
  static_assert(Lexicon::kNone == PhraseIndex::kNone);
  const PhraseIndex& index = model_->scoring;
  NewFetcherResult made = Fetcher::New(input, seq_, stop_, lr_, lexicon_, view_);
  if (made.fetcher == nullptr) return {{}, std::move(made.status)};
  Fetcher& fetcher = *made.fetcher;
  std::vector<std::uint64_t> seen((index.size() + 63) / 64, 0);
  std::vector<std::uint32_t> phrases;
  while (const std::optional<std::string_view> token = fetcher.Token()) {
    std::uint32_t id = fetcher.LexiconPhrase();
    if (id == Fetcher::kUnknownPhrase) id = Lexicon::PhraseOf(index, *stop_, *token);
    if (id == PhraseIndex::kNone) continue;
    std::uint64_t& word = seen[id / 64];
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    if (word & bit) continue;
    word |= bit;
    phrases.push_back(id);
    // The scoring below reads each phrase's bounds, then its terms: they are
    // fetched while the text is read, the terms kTermsLag phrases later, when
    // the bounds have arrived.
    index.PrefetchBounds(id);
    if (phrases.size() > kTermsLag) index.PrefetchTerms(phrases[phrases.size() - 1 - kTermsLag]);
  }
  fetcher.Close();
  return {ScorePhrases(*model_, phrases), util::Status::Ok()};
}

WordMapResult Classifier::wordMap(std::string_view text) const { return Collect(text); }
WordMapResult Classifier::wordMap(text::Reader* reader) const { return Collect(reader); }

ClassifyResult Classifier::Classify(std::string_view text) const { return Run(text); }
ClassifyResult Classifier::Classify(text::Reader* reader) const { return Run(reader); }

}  // namespace lexora::classify
