// Speed of the two classifiers beside the bare tokenizer on the same text.
//
// Text: news articles of ../shared/data/topics/rt-sections (title and body of
// each, one after the other), cut to 1, 10 and 100 KB at a character
// boundary. The run skips when the file is absent.
//
// Stores: the program's own, loaded by their Init from the embedded texts:
// the stemmer, the general and sentiment stop and sequence lists, the
// document-category model and the sentiment model.
//
// Benchmarks, per text size:
//   Tokenize           the bare tokenizer
//   Classify           the document-category classifier (fetcher included)
//   ClassifySentiment  the sentiment classifier with its own lists
//   Reference          the plain classification of
//                      tests/classify/reference_classify.h (token strings in a
//                      set, Counter texts parsed per text), same result
//   Stages             one iteration runs, on the same text and one after the
//                      other, each stage below; its counters give each
//                      stage's CPU time over the tokenizer's (x_*) and each
//                      step's share of Classify (share_*):
//     tokenize   the bare tokenizer
//     stem       + stemming of every token (ProcessInto), for comparison
//     fetch      the Fetcher without a lexicon: tokenizer, window, stemming
//                and list lookups of each distinct word, and of joins
//                (share_fetch: all but the tokenizer)
//     classify   + phrase lookups and scoring (share_phrases: all but the
//                fetcher)
//     reference  the Reference classification
//   Measuring the stages inside one iteration, on the thread's CPU clock,
//   keeps their ratios steady on a loaded machine.
//
// Stream measures the service's case: each iteration takes the next 32
// articles of the corpus, whole (2.3 KB on average), tokenizes them,
// classifies them with the lexicon of the frequent tokens, as the service
// does (x_classify), and without (x_no_lexicon); hits is the share of the
// tokens the lexicon holds, over the whole corpus.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/articles.h"
#include "classify/classifier.h"
#include "classify/fetcher.h"
#include "classify/lexicon.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "tests/classify/reference_classify.h"
#include "text/tokenizer.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

class Corpus {
 public:
  static const Corpus& Get() {
    static const Corpus corpus;
    return corpus;
  }

  bool ok() const { return !text_.empty(); }
  // The frequent tokens, one a line.
  const std::string& Tokens() const { return tokens_; }
  // Every article, title and body.
  const std::vector<std::string>& Articles() const { return articles_; }
  // The first kb kilobytes of the text, cut at a character boundary.
  std::string_view Text(int kb) const { return bench::CutKb(text_, kb); }

 private:
  Corpus() {
    if (!word::stem::Init().ok() || !word::stop::Init().ok() || !word::sequence::Init().ok() ||
        !word::tclass::stop::Init().ok() || !word::tclass::sequence::Init().ok() ||
        !nclass::Init().ok() || !tclass::Init().ok() || !LoadTokens(tokens_).ok()) {
      return;
    }
    for (const bench::Article& article : bench::ReadArticles()) {
      articles_.push_back(article.title + "\n" + article.text + "\n\n");
      if (text_.size() < 200 * 1024) text_ += articles_.back();
    }
  }

  std::string text_;
  std::string tokens_;
  std::vector<std::string> articles_;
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

std::size_t Tokenize(std::string_view text) {
  auto made = text::Tokenizer::New(text);
  std::size_t n = 0;
  while (auto token = made.tokenizer->Token()) n += token->size();
  return n;
}

std::size_t Stem(std::string_view text, const word::stem::Processor& lr, std::string& stems) {
  auto made = text::Tokenizer::New(text);
  std::size_t n = 0;
  while (auto token = made.tokenizer->Token()) {
    lr.ProcessInto(*token, &stems);
    n += stems.size();
  }
  return n;
}

std::size_t Fetch(std::string_view text, const word::stem::Processor& lr) {
  const word::sequence::Storage seq;
  const word::stop::Storage stop;
  auto made = Fetcher::New(text, &seq, &stop, lr);
  std::size_t n = 0;
  while (auto token = made.fetcher->Token()) n += token->size();
  return n;
}

std::size_t Reference(std::string_view text, const word::stem::Processor& lr) {
  const word::sequence::Storage seq;
  const word::stop::Storage stop;
  return testing::ReferenceClassify(text, nclass::Tables(), seq, stop, lr).size();
}

void BM_Tokenize(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Tokenize(text));
  Done(state, text);
}

void BM_Classify(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  std::size_t categories = 0;
  for (auto _ : state) {
    ClassifyResult r = nclass::NewClassifier().Classify(text);
    categories = r.weights.size();
    benchmark::DoNotOptimize(categories);
  }
  state.counters["categories"] = static_cast<double>(categories);
  Done(state, text);
}

void BM_ClassifySentiment(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ClassifyResult r = tclass::NewClassifier().Classify(text);
    benchmark::DoNotOptimize(r.weights.size());
  }
  Done(state, text);
}

void BM_Reference(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string_view text = Corpus::Get().Text(static_cast<int>(state.range(0)));
  const word::stem::Processor lr = word::stem::NewProcessor();
  for (auto _ : state) benchmark::DoNotOptimize(Reference(text, lr));
  Done(state, text);
}

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Stages(benchmark::State& state) {
  if (!Ready(state)) return;
  const int kb = static_cast<int>(state.range(0));
  const std::string_view text = Corpus::Get().Text(kb);
  const word::stem::Processor lr = word::stem::NewProcessor();
  // Each stage runs `rounds` times between two clock readings, so that the
  // readings cost nothing next to the work even for the short text.
  const int rounds = std::max(1, 64 / kb);
  std::string stems;
  enum { kTokenize, kStem, kFetch, kClassify, kReference, kStages };
  double seconds[kStages] = {};
  const auto timed = [&](int stage, auto&& work) {
    const double start = ThreadSeconds();
    for (int r = 0; r < rounds; ++r) benchmark::DoNotOptimize(work());
    seconds[stage] += ThreadSeconds() - start;
  };
  for (auto _ : state) {
    timed(kTokenize, [&] { return Tokenize(text); });
    timed(kStem, [&] { return Stem(text, lr, stems); });
    timed(kFetch, [&] { return Fetch(text, lr); });
    timed(kClassify, [&] { return nclass::NewClassifier().Classify(text).weights.size(); });
    timed(kReference, [&] { return Reference(text, lr); });
  }
  const double tokenize = seconds[kTokenize];
  const double classify = seconds[kClassify];
  state.counters["x_stem"] = seconds[kStem] / tokenize;
  state.counters["x_fetch"] = seconds[kFetch] / tokenize;
  state.counters["x_classify"] = classify / tokenize;
  state.counters["x_reference"] = seconds[kReference] / tokenize;
  state.counters["share_tokenize"] = tokenize / classify;
  state.counters["share_fetch"] = (seconds[kFetch] - tokenize) / classify;
  state.counters["share_phrases"] = (classify - seconds[kFetch]) / classify;
  state.counters["tokenize_us"] =
      tokenize * 1e6 / static_cast<double>(state.iterations() * static_cast<std::uint64_t>(rounds));
}

// The share of the tokens of a text that the lexicon holds.
struct Hits {
  std::uint64_t known = 0, tokens = 0;
};

void CountHits(std::string_view text, const Lexicon& lexicon, Hits& hits) {
  auto made = text::Tokenizer::New(text);
  while (auto token = made.tokenizer->Token()) {
    ++hits.tokens;
    if (lexicon.Find(*token, word::StringTable::Hash(*token)) != Lexicon::kNone) ++hits.known;
  }
}

void BM_Stream(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::vector<std::string>& articles = Corpus::Get().Articles();
  const word::stem::Processor lr = word::stem::NewProcessor();
  const word::sequence::Storage seq;
  const word::stop::Storage stop;
  const Lexicon::View view[] = {{&seq, &stop, &nclass::Tables().scoring}};
  const Lexicon lexicon = Lexicon::Build(Corpus::Get().Tokens(), lr, view);
  const Classifier withLexicon(nclass::Tables(), &seq, &stop, lr, &lexicon);
  const Classifier plain(nclass::Tables(), &seq, &stop, lr);
  constexpr std::size_t kBatch = 32;
  std::size_t next = 0;
  double tokenize = 0, classify = 0, bare = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::size_t first = next;
    next = (next + kBatch) % articles.size();
    const auto each = [&](auto&& work) {
      const double start = ThreadSeconds();
      for (std::size_t i = 0; i < kBatch; ++i) {
        benchmark::DoNotOptimize(work(articles[(first + i) % articles.size()]));
      }
      return ThreadSeconds() - start;
    };
    tokenize += each([&](const std::string& a) { return Tokenize(a); });
    classify += each([&](const std::string& a) { return withLexicon.Classify(a).weights.size(); });
    bare += each([&](const std::string& a) { return plain.Classify(a).weights.size(); });
    for (std::size_t i = 0; i < kBatch; ++i) {
      bytes += articles[(first + i) % articles.size()].size();
    }
  }
  state.counters["x_classify"] = classify / tokenize;
  state.counters["x_no_lexicon"] = bare / tokenize;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  Hits hits;
  for (const std::string& article : articles) CountHits(article, lexicon, hits);
  state.counters["hits"] =
      hits.tokens == 0 ? 0.0 : static_cast<double>(hits.known) / static_cast<double>(hits.tokens);
}

#define SIZES(fn) BENCHMARK(fn)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)
SIZES(BM_Tokenize);
SIZES(BM_Classify);
SIZES(BM_ClassifySentiment);
SIZES(BM_Reference);
SIZES(BM_Stages)->MinTime(2);
BENCHMARK(BM_Stream)->Unit(benchmark::kMicrosecond)->MinTime(3);

}  // namespace
}  // namespace lexora::classify

BENCHMARK_MAIN();
