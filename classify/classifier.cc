#include "classify/classifier.h"

#include <utility>

#include "classify/fetcher.h"

namespace lexora::classify {

// Room the token set starts with.
constexpr std::size_t kTokenRoom = 20480;

template <typename Input>
WordMapResult Classifier::Collect(Input input) const {
  NewFetcherResult made = Fetcher::New(input, seq_, stop_, lr_);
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

WordMapResult Classifier::wordMap(std::string_view text) const { return Collect(text); }
WordMapResult Classifier::wordMap(text::Reader* reader) const { return Collect(reader); }

ClassifyResult Classifier::Classify(std::string_view text) const {
  WordMapResult words = wordMap(text);
  if (!words.error.empty()) return {{}, std::move(words.error)};
  return {Score(*model_, words.tokens), ""};
}

ClassifyResult Classifier::Classify(text::Reader* reader) const {
  WordMapResult words = wordMap(reader);
  if (!words.error.empty()) return {{}, std::move(words.error)};
  return {Score(*model_, words.tokens), ""};
}

}  // namespace lexora::classify
