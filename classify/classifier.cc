#include "classify/classifier.h"

#include <utility>

namespace lexora::classify {

// Room the token set starts with.
constexpr std::size_t kTokenRoom = 20480;

WordMapResult Classifier::wordMap(std::unique_ptr<TokenSource> source) const {
  NewFetcherResult made = Fetcher::New(std::move(source), stemmer_, seq_, stop_);
  if (made.fetcher == nullptr) return {{}, std::move(made.error)};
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

ClassifyResult Classifier::Classify(std::unique_ptr<TokenSource> source) const {
  WordMapResult words = wordMap(std::move(source));
  if (!words.error.empty()) return {{}, std::move(words.error)};
  return {Score(*model_, words.tokens), ""};
}

}  // namespace lexora::classify
