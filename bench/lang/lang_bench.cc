// Speed of Detect and Compare, beside CLD2 on the same inputs (when built
// with it). The inputs are the files bench/lang/inputs.mjs writes into the
// directory named by LEXORA_LANG_BENCH_DIR (default out/lang/bench); without
// them a small built-in text stands in. bench/lang/run.sh runs this beside
// franc and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/code_map.h"
#include "lang/detect.h"
#include "lang/trgm.h"

#ifdef LEXORA_HAVE_CLD2
#include <cld2/public/compact_lang_det.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Inputs {
  std::vector<std::string> sentences, doc5k, doc100k;
};

const Inputs& GetInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    const char* env = std::getenv("LEXORA_LANG_BENCH_DIR");
    fs::path dir = env != nullptr ? env : "out/lang/bench";
    if (fs::exists(dir / "sentences.txt")) {
      std::istringstream lines(ReadFile(dir / "sentences.txt"));
      for (std::string line; std::getline(lines, line);) in.sentences.push_back(line);
      for (const char* sub : {"doc5k", "doc100k"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir / sub)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) (sub[3] == '5' ? in.doc5k : in.doc100k).push_back(ReadFile(f));
      }
    } else {
      const char* kSample[] = {
          "All human beings are born free and equal in dignity and rights.",
          "Alle Menschen sind frei und gleich an Würde und Rechten geboren.",
          "Все люди рождаются свободными и равными в своём достоинстве и правах.",
          "Tous les êtres humains naissent libres et égaux en dignité et en droits.",
          "人人生而自由,在尊严和权利上一律平等。"};
      for (const char* s : kSample) in.sentences.push_back(s);
      for (std::size_t i = 0; i < 5; ++i) {
        std::string d5, d100;
        while (d5.size() < 5000) d5 += in.sentences[i] + " ";
        while (d100.size() < 100000) d100 += in.sentences[i] + " ";
        in.doc5k.push_back(d5);
        in.doc100k.push_back(d100);
      }
    }
    return in;
  }();
  return inputs;
}

const std::vector<std::string>& Set(int which) {
  const Inputs& in = GetInputs();
  return which == 0 ? in.sentences : which == 1 ? in.doc5k : in.doc100k;
}

template <class Fn>
void RunOver(benchmark::State& state, Fn&& fn) {
  const auto& docs = Set(static_cast<int>(state.range(0)));
  std::size_t i = 0, bytes = 0, n = 0;
  for (auto _ : state) {
    const std::string& doc = docs[i];
    benchmark::DoNotOptimize(fn(doc));
    bytes += doc.size();
    ++n;
    if (++i == docs.size()) i = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}

void BM_Detect(benchmark::State& state) {
  lexora::lang::BuiltInProfiles();
  RunOver(state, [](const std::string& doc) { return lexora::lang::Detect(doc); });
}
BENCHMARK(BM_Detect)->ArgName("set")->Arg(0)->Arg(1)->Arg(2);

#ifdef LEXORA_HAVE_CLD2
void BM_Cld2(benchmark::State& state) {
  RunOver(state, [](const std::string& doc) {
    bool reliable = false;
    return CLD2::DetectLanguage(doc.data(), static_cast<int>(doc.size()), true, &reliable);
  });
}
BENCHMARK(BM_Cld2)->ArgName("set")->Arg(0)->Arg(1)->Arg(2);
#endif

// Cuts a text to at most n bytes at a character boundary.
std::string Cut(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Two 50 KB texts: the first halves of the Russian and the English 100 KB
// documents when present. Reports the codes and bytes of the two code maps;
// the second run, on 50 copies of the texts, shows that they follow the
// number of distinct codes, not the length.
void BM_Compare(benchmark::State& state) {
  const auto& docs = Set(2);
  std::string a = Cut(docs[docs.size() > 9 ? 9 : 0], 50000);
  std::string b = Cut(docs[docs.size() > 3 ? 3 : 1 % docs.size()], 50000);
  for (int i = 1; i < state.range(0); ++i) {
    a += a.substr(0, 50000 / 2);
    b += b.substr(0, 50000 / 2);
  }
  for (auto _ : state) benchmark::DoNotOptimize(lexora::lang::Compare(a, b));
  lexora::lang::CodeMap ma(1024), mb(1024);
  lexora::lang::TrgmMap(a, ma);
  lexora::lang::TrgmMap(b, mb);
  state.counters["codes"] = static_cast<double>(ma.size() + mb.size());
  state.counters["map_KiB"] = static_cast<double>(ma.MemoryBytes() + mb.MemoryBytes()) / 1024;
  state.counters["text_KiB"] = static_cast<double>(a.size() + b.size()) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (a.size() + b.size())));
}
BENCHMARK(BM_Compare)->ArgName("copies")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
