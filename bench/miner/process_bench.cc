// Process, the whole analysis of one document, with the program's own
// resources (forms dictionary, schema, both classifier models, stemmer, stop
// and sequence lists, language profiles) on real Russian news.
//
// Documents: articles of ../shared/data/topics/rt-sections; the title of the
// first is the document's title, the bodies of as many as it takes, one after
// the other, its content, cut to 1, 5 and 50 KB at a character boundary. The
// run skips when the file is absent. Loading the resources takes seconds.
//
// Benchmarks, per document size:
//   Process   Miner::Process as the service calls it: four workers on four
//             threads. Its CPU time is that of the whole process (every
//             thread), so items_per_second is documents per second of one
//             core's work; the real time is the latency on an idle machine.
//   Workers   the four workers' work, one after the other on one thread, on
//             the combined text: keyword mining with the token and word
//             counts (tokenizer + State), the document categories, the
//             sentiment, the language. Its counters give each worker's share
//             of their total CPU time (share_*) and, beside them, the bare
//             tokenizer's time over that total (x_tokenizer, the inverse of
//             how many tokenizer passes one analysis costs).
//   Tokenize  the bare tokenizer on the combined text, for scale.
//   Stream    Process as above, but over up to 200 different documents of
//             the size in turn (each from articles of its own), as a service
//             sees them: the dictionary entries one document reads are mostly
//             not in the cache when the next comes, which the one repeated
//             document of Process hides.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/loaders.h"
#include "bench/articles.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "lang/detect.h"
#include "miner/miner.h"
#include "miner/state.h"
#include "text/tokenizer.h"
#include "word/forms.h"
#include "word/keyword_df.h"
#include "word/schema.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::miner {
namespace {

class Documents {
 public:
  static const Documents& Get() {
    static const Documents documents;
    return documents;
  }

  bool ok() const { return miner_ != nullptr; }
  const Miner& miner() const { return *miner_; }
  const Resources& resources() const { return *resources_; }

  // A document of about kb kilobytes.
  Input Document(int kb) const { return Cut(title_, body_, kb); }

  // Up to 200 different documents of about kb kilobytes: each takes the
  // title of its first article and the bodies of as many articles as it
  // needs, articles not used by another.
  std::vector<Input> Many(int kb) const {
    std::vector<Input> out;
    std::size_t next = 0;
    while (out.size() < 200 && next < articles_.size()) {
      const std::string& title = articles_[next].title;
      std::string body;
      while (body.size() < static_cast<std::size_t>(kb) * 1024 && next < articles_.size()) {
        body += articles_[next++].text + "\n\n";
      }
      if (body.size() < static_cast<std::size_t>(kb) * 1024) break;
      out.push_back(Cut(title, body, kb));
    }
    return out;
  }

 private:
  static Input Cut(const std::string& title, const std::string& body, int kb) {
    Input input;
    input.Name = title;
    input.Content = bench::CutKb(body, kb);
    return input;
  }

  Documents() {
    articles_ = bench::ReadArticles();
    for (const bench::Article& article : articles_) {
      if (body_.size() >= 60 * 1024) break;
      if (title_.empty()) title_ = article.title;
      body_ += article.text + "\n\n";
    }
    if (body_.empty()) return;
    auto resources = std::make_shared<Resources>();
    if (!app::LoadResources(app::DefaultLoaders(), resources.get()).ok()) return;
    resources_ = resources;
    miner_ = Miner::New(resources);
  }

  std::string title_;
  std::string body_;
  std::vector<bench::Article> articles_;
  std::shared_ptr<const Resources> resources_;
  std::shared_ptr<Miner> miner_;
};

bool Ready(benchmark::State& state) {
  if (Documents::Get().ok()) return true;
  state.SkipWithError("no documents or resources: ../shared/data is absent");
  return false;
}

void BM_Process(benchmark::State& state) {
  if (!Ready(state)) return;
  const Input input = Documents::Get().Document(static_cast<int>(state.range(0)));
  const Miner& miner = Documents::Get().miner();
  std::size_t tags = 0;
  for (auto _ : state) {
    Output out;
    if (!miner.Process(input, &out).ok()) {
      state.SkipWithError("process failed");
      return;
    }
    tags = out.Tags.size();
  }
  state.counters["tags"] = static_cast<double>(tags);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * Miner::CombinedText(input).size()));
}

void BM_Stream(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::vector<Input> inputs = Documents::Get().Many(static_cast<int>(state.range(0)));
  if (inputs.empty()) {
    state.SkipWithError("too few articles");
    return;
  }
  const Miner& miner = Documents::Get().miner();
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const Input& input = inputs[i++ % inputs.size()];
    Output out;
    if (!miner.Process(input, &out).ok()) {
      state.SkipWithError("process failed");
      return;
    }
    bytes += static_cast<std::int64_t>(input.Name.size() + input.Content.size());
  }
  state.counters["documents"] = static_cast<double>(inputs.size());
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The keyword worker of Process: tokens through a State, with the counts.
std::size_t Keywords(std::string_view text) {
  auto made = text::Tokenizer::New(text);
  const Resources& r = Documents::Get().resources();
  State state(r.forms, word::Schema(r.schema, r.keyword_df));
  std::int64_t words = 0;
  while (auto token = made.tokenizer->Token()) {
    const bool punctuation = IsPunctuation(*token);
    state.OnToken(*token);
    if (!punctuation) ++words;
  }
  return state.Finish().Tags.size() + static_cast<std::size_t>(calcReadingTime(words));
}

std::size_t Tokenize(std::string_view text) {
  auto made = text::Tokenizer::New(text);
  std::size_t n = 0;
  while (auto token = made.tokenizer->Token()) n += token->size();
  return n;
}

void BM_Workers(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string text =
      Miner::CombinedText(Documents::Get().Document(static_cast<int>(state.range(0))));
  enum { kKeywords, kCategories, kSentiment, kLanguage, kTokenize, kStages };
  double seconds[kStages] = {};
  const auto timed = [&](int stage, auto&& work) {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(work());
    seconds[stage] += ThreadSeconds() - start;
  };
  const Resources& r = Documents::Get().resources();
  using word::WordList;
  const WordList seq(r.sequence, WordList::Rules::kSequence), stop(r.stop, WordList::Rules::kStop);
  const WordList tseq(r.tclass_sequence, WordList::Rules::kSequence),
      tstop(r.tclass_stop, WordList::Rules::kStop);
  const word::stem::Processor stems(r.fixed_stems, r.suffixes);
  for (auto _ : state) {
    timed(kKeywords, [&] { return Keywords(text); });
    timed(kCategories, [&] {
      return classify::Classifier(r.nclass, &seq, &stop, stems).Classify(text).weights.size();
    });
    timed(kSentiment, [&] {
      return classify::Classifier(r.tclass, &tseq, &tstop, stems).Classify(text).weights.size();
    });
    timed(kLanguage, [&] { return lang::Detect(text).size(); });
    timed(kTokenize, [&] { return Tokenize(text); });
  }
  const double total =
      seconds[kKeywords] + seconds[kCategories] + seconds[kSentiment] + seconds[kLanguage];
  state.counters["share_keywords"] = seconds[kKeywords] / total;
  state.counters["share_categories"] = seconds[kCategories] / total;
  state.counters["share_sentiment"] = seconds[kSentiment] / total;
  state.counters["share_language"] = seconds[kLanguage] / total;
  state.counters["x_tokenizer"] = seconds[kTokenize] / total;
  state.counters["docs_per_core_s"] = static_cast<double>(state.iterations()) / total;
}

void BM_Tokenize(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string text =
      Miner::CombinedText(Documents::Get().Document(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(Tokenize(text));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

#define SIZES(fn) BENCHMARK(fn)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond)
SIZES(BM_Process)->MeasureProcessCPUTime();
SIZES(BM_Stream)->MeasureProcessCPUTime();
SIZES(BM_Workers);
SIZES(BM_Tokenize);

}  // namespace
}  // namespace lexora::miner

BENCHMARK_MAIN();
