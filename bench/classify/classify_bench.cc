// Speed of the classifier beside the bare tokenizer on the same text.
//
// Text: the reviews of ../shared/data/sentiment/sentirueval2015-reviews (real
// Russian prose), cut to 1, 10 and 100 KB at a character boundary. The run
// skips when the file is absent.
//
// The stemmer and the general stop and sequence lists are the program's own
// (the embedded texts). The model is generated from the whole file, so that
// lookups hit as they do with a trained model: 20000 phrases (the first
// distinct classifier tokens of the file) over 20 categories, each phrase
// with 1 to 4 categories and counts from a fixed pseudo-random sequence.
//
// Stages, each a benchmark over the same text, each including the one before:
//   Tokenize       the bare tokenizer
//   TokenizeStem   + ProcessToString per token
//   Fetch          + window and sequence/stop lookups (the fetcher)
//   WordMap        + stop test and the set of distinct tokens
//   Classify       + phrase lookups and scoring
// The share of a stage is its difference to the one before over Classify.
// ClassifyByteLoopStop is Classify with a plain byte loop for the stop list's
// "@"/":" test.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "classify/classifier.h"
#include "classify/fetcher.h"
#include "res/data.h"
#include "text/tokenizer.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

constexpr const char* kTextPath = LEXORA_SHARED_DIR
    "/data/sentiment/sentirueval2015-reviews/"
    "sentirueval2015_reviews_whole_sentiment.csv";

class Corpus {
 public:
  static Corpus& Get() {
    static Corpus corpus;
    return corpus;
  }

  bool ok() const { return !text_.empty(); }
  // The first kb kilobytes of the text, cut at a character boundary.
  std::string_view Text(int kb) const {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(kb) * 1024, text_.size());
    while (n > 0 && n < text_.size() && (static_cast<unsigned char>(text_[n]) & 0xC0) == 0x80) --n;
    return std::string_view(text_).substr(0, n);
  }
  const Classifier& classifier() const { return *classifier_; }
  const Classifier& byteLoopClassifier() const { return *byteLoopClassifier_; }
  word::stem::Processor stemmer() const { return {fixed_, suffix_}; }
  const Store& seq() const { return seq_; }
  const Store& stop() const { return stop_; }

 private:
  class StopList final : public Store {
   public:
    word::WordSet set;
    // byteLoop: the same test with a plain byte loop for "@" and ":" in
    // place of the library's (see BM_ClassifyByteLoopStop).
    bool Check(std::string_view s) const override {
      if (byteLoop) {
        for (const char c : s) {
          if (c == '@' || c == ':') return true;
        }
        return set.Contains(s);
      }
      return word::stop::Check(set, s);
    }
    bool byteLoop = false;
  };
  class SequenceList final : public Store {
   public:
    word::WordSet set;
    bool Check(std::string_view s) const override { return set.Contains(s); }
  };

  Corpus() {
    std::ifstream in(kTextPath, std::ios::binary);
    if (!in) return;
    std::stringstream all;
    all << in.rdbuf();
    text_ = all.str();
    const auto stem = res::data::Stem();
    const auto stop = res::data::WordStop();
    const auto seq = res::data::WordSequence();
    if (word::stem::Load(stem[0].bytes, stem[1].bytes, fixed_, suffix_) ||
        word::stop::Load(stop[0].bytes, stop[1].bytes, stop_.set) ||
        word::stop::Load(stop[0].bytes, stop[1].bytes, loopStop_.set) ||
        word::sequence::Load(seq[0].bytes, seq_.set)) {
      text_.clear();
      return;
    }
    loopStop_.byteLoop = true;

    // The model: phrases from the fetcher's own tokens, in order of first use.
    std::vector<std::string> tokens;
    {
      auto made = Fetcher::New(std::string_view(text_), &seq_, &stop_, stemmer());
      std::unordered_map<std::string, bool> seen;
      while (auto token = made.fetcher->Token()) {
        if (stop_.Check(*token) || tokens.size() == 20000) continue;
        if (seen.emplace(std::string(*token), true).second) tokens.emplace_back(*token);
      }
    }
    std::uint64_t rng = 88172645463325252ull;
    auto next = [&rng] {
      rng ^= rng << 13;
      rng ^= rng >> 7;
      rng ^= rng << 17;
      return rng;
    };
    std::map<std::string, std::int64_t> categories;
    std::string phrases;
    for (const std::string& token : tokens) {
      phrases += token;
      const int fields = 1 + static_cast<int>(next() % 4);
      for (int f = 0; f < fields; ++f) {
        const std::string category = "категория_" + std::to_string(next() % 20);
        const std::int64_t count = 1 + static_cast<std::int64_t>(next() % 200);
        categories[category] += count;
        phrases += " " + category + ":" + std::to_string(count);
      }
      phrases += "\n";
    }
    std::string categoryText;
    for (const auto& [c, n] : categories) categoryText += c + " " + std::to_string(n) + "\n";
    std::string documents;
    for (int d = 0; d < 1000; ++d) documents += "doc" + std::to_string(d) + " 1\n";
    model_ = BuildModel({.categories = categoryText,
                         .documents = documents,
                         .phrases = phrases,
                         .meta = "documents_total 1000\nphrases_total 20000\n"});
    classifier_ = std::make_unique<Classifier>(model_, &seq_, &stop_, stemmer());
    byteLoopClassifier_ = std::make_unique<Classifier>(model_, &seq_, &loopStop_, stemmer());
  }

  std::string text_;
  word::stem::Store fixed_;
  word::stem::Store suffix_;
  StopList stop_;
  StopList loopStop_;
  SequenceList seq_;
  Model model_;
  std::unique_ptr<Classifier> classifier_;
  std::unique_ptr<Classifier> byteLoopClassifier_;
};

bool Ready(benchmark::State& state) {
  if (Corpus::Get().ok()) return true;
  state.SkipWithError("no text: ../shared/data is absent");
  return false;
}

void Done(benchmark::State& state, std::string_view text) {
  state.SetItemsProcessed(state.iterations());  // documents
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Tokenize(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto made = text::Tokenizer::New(text);
    std::size_t n = 0;
    while (auto token = made.tokenizer->Token()) n += token->size();
    benchmark::DoNotOptimize(n);
  }
  Done(state, text);
}

void BM_TokenizeStem(benchmark::State& state) {
  if (!Ready(state)) return;
  const Corpus& corpus = Corpus::Get();
  const std::string_view text = corpus.Text(static_cast<int>(state.range(0)));
  const word::stem::Processor lr = corpus.stemmer();
  for (auto _ : state) {
    auto made = text::Tokenizer::New(text);
    std::size_t n = 0;
    while (auto token = made.tokenizer->Token()) n += lr.ProcessToString(*token).size();
    benchmark::DoNotOptimize(n);
  }
  Done(state, text);
}

void BM_Fetch(benchmark::State& state) {
  if (!Ready(state)) return;
  const Corpus& corpus = Corpus::Get();
  const std::string_view text = corpus.Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto made = Fetcher::New(text, &corpus.seq(), &corpus.stop(), corpus.stemmer());
    std::size_t n = 0;
    while (auto token = made.fetcher->Token()) n += token->size();
    benchmark::DoNotOptimize(n);
  }
  Done(state, text);
}

void BM_WordMap(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    WordMapResult r = Corpus::Get().classifier().wordMap(text);
    benchmark::DoNotOptimize(r.tokens.size());
  }
  Done(state, text);
}

void BM_Classify(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  std::size_t categories = 0;
  for (auto _ : state) {
    ClassifyResult r = Corpus::Get().classifier().Classify(text);
    categories = r.weights.size();
    benchmark::DoNotOptimize(categories);
  }
  state.counters["categories"] = static_cast<double>(categories);
  Done(state, text);
}

// Classify with a stop list whose "@"/":" test is a plain byte loop: what a
// faster stop test in the word lists would give.
void BM_ClassifyByteLoopStop(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ClassifyResult r = Corpus::Get().byteLoopClassifier().Classify(text);
    benchmark::DoNotOptimize(r.weights.size());
  }
  Done(state, text);
}

#define STAGE(fn) BENCHMARK(fn)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)
STAGE(BM_Tokenize);
STAGE(BM_TokenizeStem);
STAGE(BM_Fetch);
STAGE(BM_WordMap);
STAGE(BM_Classify);
STAGE(BM_ClassifyByteLoopStop);

}  // namespace
}  // namespace lexora::classify

BENCHMARK_MAIN();
