// The keyword worker (the tokenizer feeding a State) on degenerate texts of
// 1, 4 and 16 MiB beside ordinary text of the same sizes: a chain of initials
// ("а.б.а.б.…", one token with a form at every initial), a hyphenated chain,
// one letter repeated. Cost linear in the input shows as the same bytes per
// second at every size; "peak_MiB" is the growth of the process's peak
// resident memory over the run of that case.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "miner/state.h"
#include "synthetic.h"
#include "text/tokenizer.h"

namespace lexora::miner {
namespace {

using Stores = bench::SyntheticStores;

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;
}

std::string Repeat(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

std::string Make(int kind, std::size_t bytes) {
  switch (kind) {
    case 0:
      return Repeat("а.б.", bytes);
    case 1:
      return Repeat("ок-", bytes);
    case 2:
      return Repeat("я", bytes);
    default:
      return bench::Synthetic::Get().Document(bytes, 1);
  }
}

void BM_Keywords(benchmark::State& st) {
  const auto& stores = Stores::Get();
  const std::string doc =
      Make(static_cast<int>(st.range(0)), static_cast<std::size_t>(st.range(1)) << 20);
  const double before = PeakMiB();
  std::size_t tags = 0;
  for (auto _ : st) {
    auto made = text::Tokenizer::New(std::string_view(doc));
    State state(stores.forms, stores.schema);
    while (auto token = made.tokenizer->Token()) state.OnToken(*token);
    tags += state.Finish().Tags.size();
  }
  benchmark::DoNotOptimize(tags);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * doc.size()));
  st.counters["peak_MiB"] = PeakMiB() - before;
  static const char* const kNames[] = {"initials", "hyphens", "one letter", "ordinary"};
  st.SetLabel(kNames[st.range(0)]);
}

BENCHMARK(BM_Keywords)
    ->ArgsProduct({{3, 0, 1, 2}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace lexora::miner

BENCHMARK_MAIN();
