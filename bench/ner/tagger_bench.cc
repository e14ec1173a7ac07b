// The name tagger alone: words per second over 5 KB cuts of the RT articles
// (split, tag and refine; then the same with the merge into empty lists).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/articles.h"
#include "ner/model.h"
#include "ner/names.h"
#include "tests/ner/shipped.h"

namespace lexora::ner {
namespace {

// Times the tagger on its own and the finder that also fills name lists, each iteration taking one
// text from a list built on first use. Both benchmarks check through Ready that the texts and the
// model are there, and report an error and stop otherwise. The tagger and the finder are built
// before the timed loop, so the figures cover work per text only.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    auto articles = bench::ReadArticles();
    // LEXORA_ARTICLES: the RT articles file when ../shared is elsewhere.
    if (const char* path = std::getenv("LEXORA_ARTICLES"); articles.empty() && path != nullptr) {
      std::ifstream in(path, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        // With exceptions turned off, a malformed line yields a discarded value and is skipped
        // instead of ending the run.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) articles.push_back({j.value("title", ""), j.value("text", "")});
      }
    }
    for (const auto& a : articles) {
      if (out.size() == 200) break;
      out.emplace_back(bench::CutKb(a.text, 5));
    }
    return out;
  }();
  return texts;
}

using shipped::Stores;
const Stores& Shipped() { return shipped::Get(); }

// The texts must not be empty, because both loops take an index modulo their count.
bool Ready() { return Shipped().loaded && !Texts().empty() && !Shipped().model.empty(); }

void BM_Tag(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no data (shared articles or the trained model)");
    return;
  }
  const Tagger tagger(Shipped().model, Shipped().forms);
  // Kept outside the loop and passed to each call, so their storage can be reused.
  std::vector<Word> words;
  std::vector<Span> spans;
  std::size_t n = 0, total = 0;
  for (auto _ : state) {
    // Texts are taken in rotation: with 200 of them, iteration 200 returns to text 0.
    tagger.Tag(Texts()[n++ % Texts().size()], words, spans);
    total += words.size();
    benchmark::DoNotOptimize(spans.data());
  }
  // kIsRate divides the total by the elapsed time.
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tag);

void BM_TagAndMerge(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no data (shared articles or the trained model)");
    return;
  }
  const Stores& s = Shipped();
  const Finder finder(s.model, s.forms, word::Schema(s.schema), s.gazetteer);
  std::size_t n = 0;
  for (auto _ : state) {
    NameLists lists;
    std::vector<Mention> added;
    finder.Find(Texts()[n++ % Texts().size()], lists, &added);
    benchmark::DoNotOptimize(added.data());
  }
}
BENCHMARK(BM_TagAndMerge);

}  // namespace
}  // namespace lexora::ner

BENCHMARK_MAIN();
