// The keyword worker on generated data: the tokenizer feeding a State, per
// document size, beside the plain reference search (every path walked, forms
// enumerated anew) and the tokenizer alone, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "miner/reference_state.h"
#include "miner/state.h"
#include "synthetic.h"
#include "text/tokenizer.h"

namespace lexora::miner {
namespace {

using Stores = bench::SyntheticStores;

// Runs the search type S over a document of the given size. S must be constructible from forms and
// schema and offer OnToken and Finish.
template <typename S>
void RunState(benchmark::State& st) {
  // The first Get builds the stores, so it stays ahead of the timed loop.
  const auto& stores = Stores::Get();
  const std::string doc =
      bench::Synthetic::Get().Document(static_cast<std::size_t>(st.range(0)), 1);
  std::size_t tags = 0;
  for (auto _ : st) {
    // A pass uses up the tokenizer, and S gathers one document's tokens, so both are made anew and
    // their construction is timed.
    auto made = text::Tokenizer::New(std::string_view(doc));
    S state(stores.forms, stores.schema);
    while (auto token = made.tokenizer->Token()) state.OnToken(*token);
    tags += state.Finish().Tags.size();
  }
  benchmark::DoNotOptimize(tags);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * doc.size()));
  st.counters["docs/s"] = benchmark::Counter(static_cast<double>(st.iterations()),
                                             benchmark::Counter::kIsRate);
}

void BM_State(benchmark::State& st) { RunState<State>(st); }
void BM_ReferenceState(benchmark::State& st) { RunState<testing::ReferenceState>(st); }

// Uses the same size and seed as RunState, hence the same text, so its time can be set against the
// tokenizer's part of the runs above.
void BM_TokenizerOnly(benchmark::State& st) {
  const std::string doc =
      bench::Synthetic::Get().Document(static_cast<std::size_t>(st.range(0)), 1);
  std::size_t n = 0;
  for (auto _ : st) {
    auto made = text::Tokenizer::New(std::string_view(doc));
    while (auto token = made.tokenizer->Token()) n += token->size();
  }
  benchmark::DoNotOptimize(n);
  st.counters["docs/s"] = benchmark::Counter(static_cast<double>(st.iterations()),
                                             benchmark::Counter::kIsRate);
}

// Sizes are in bytes: 50 << 10 is 51200. Document stops after the word that reaches the size, so
// the text is slightly longer.
BENCHMARK(BM_TokenizerOnly)->Arg(1 << 10)->Arg(5 << 10)->Arg(50 << 10);
BENCHMARK(BM_State)->Arg(1 << 10)->Arg(5 << 10)->Arg(50 << 10);
BENCHMARK(BM_ReferenceState)->Arg(1 << 10)->Arg(5 << 10)->Arg(50 << 10);

}  // namespace
}  // namespace lexora::miner

BENCHMARK_MAIN();
