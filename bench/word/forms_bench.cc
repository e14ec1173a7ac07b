// The forms index against a plain std::unordered_map<std::string, std::string>
// (form -> lemmas joined with spaces, the append rule), both loaded from the
// same synthetic text in the same run: 4 million forms in 400 thousand groups
// of Cyrillic words of realistic length.
//
//   build/bench/word/word_forms_bench
//
// Load: wall time of building from the decompressed text (same line reader
// and field splitter for both). Memory: heap bytes held by the loaded
// structure (mallinfo2, in use after minus before), reported as counters
// "heap_MB" and, for the flat index, "ratio_to_map". Lookups: EachForm over a
// fixed mix of words (90% in the dictionary, 10% not), visiting every form.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "res/lines.h"
#include "word/forms.h"

namespace lexora::word::forms {
namespace {

constexpr int kGroups = 400000;
constexpr int kFormsPerGroup = 10;

// Cyrillic letters a..я as two-byte UTF-8.
std::string Letter(unsigned i) {
  const unsigned cp = 0x430 + i % 32;
  return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
}

struct Fixture {
  std::string text;
  std::vector<std::string> queries;
};

const Fixture& Data() {
  static const Fixture f = [] {
    Fixture out;
    std::mt19937 rng(42);
    static const char* kEndings[] = {"",   "а",  "у",   "ом",  "е",   "ы",   "ов",
                                     "ам", "ами", "ах", "ого", "ому", "ыми", "ая"};
    out.text.reserve(kGroups * kFormsPerGroup * 18);
    std::vector<std::string> forms;
    for (int g = 0; g < kGroups; ++g) {
      std::string stem;
      const int len = 4 + static_cast<int>(rng() % 6);  // 4..9 letters
      for (int i = 0; i < len; ++i) stem += Letter(rng());
      for (int k = 0; k < kFormsPerGroup; ++k) {
        // Every group's tenth form is shared with the next group (homonyms).
        std::string form = stem + kEndings[k % 14] + (k >= 7 ? Letter(k + g % 7) : "");
        out.text += form;
        out.text += k + 1 < kFormsPerGroup ? ' ' : '\n';
        if (rng() % 40 == 0) forms.push_back(form);
      }
    }
    std::mt19937 qrng(7);
    for (int i = 0; i < 100000; ++i) {
      if (i % 10 == 9) {
        out.queries.push_back("нет" + Letter(qrng()) + Letter(qrng()) + Letter(qrng()));
      } else {
        out.queries.push_back(forms[qrng() % forms.size()]);
      }
    }
    return out;
  }();
  return f;
}

using Map = std::unordered_map<std::string, std::string>;

Map LoadMap(std::string_view text) {
  Map map;
  map.reserve(4194304);
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    if (fields.empty()) return;
    const std::string_view lemma = fields[0];
    for (std::string_view f : fields) {
      auto [it, added] = map.try_emplace(std::string(f), lemma);
      if (added) continue;
      std::string& entry = it->second;
      // appendData: add unless already one of the space-separated values.
      bool found = false;
      for (std::size_t pos = 0; pos <= entry.size();) {
        std::size_t end = entry.find(' ', pos);
        if (end == std::string::npos) end = entry.size();
        if (std::string_view(entry).substr(pos, end - pos) == lemma) {
          found = true;
          break;
        }
        pos = end + 1;
      }
      if (!found) {
        entry += ' ';
        entry += lemma;
      }
    }
  });
  return map;
}

// The dictionary step of EachForm on the map (the rules for unknown words
// only look for "." and "-", absent from these queries).
template <typename Visit>
void MapEachForm(const Map& map, std::string_view word, Visit&& visit) {
  if (!visit(word)) return;
  const auto it = map.find(std::string(word));
  if (it == map.end()) {
    benchmark::DoNotOptimize(word.find('-'));
    return;
  }
  std::string_view entry = it->second;
  for (std::size_t pos = 0; pos <= entry.size();) {
    std::size_t end = entry.find(' ', pos);
    if (end == std::string::npos) end = entry.size();
    const std::string_view lemma = entry.substr(pos, end - pos);
    if (lemma != word && !visit(lemma)) return;
    pos = end + 1;
  }
}

std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

std::size_t map_heap = 0;  // measured by BM_LoadMap, read by BM_LoadFlat

void BM_LoadMap(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    Map map = LoadMap(f.text);
    state.PauseTiming();
    map_heap = HeapInUse() - before;
    state.counters["heap_MB"] = static_cast<double>(map_heap) / 1e6;
    state.counters["forms"] = static_cast<double>(map.size());
    { Map gone = std::move(map); }
    state.ResumeTiming();
  }
}

void BM_LoadFlat(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    Index index = Index::Build(f.text);
    state.PauseTiming();
    const std::size_t heap = HeapInUse() - before;
    state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
    state.counters["forms"] = static_cast<double>(index.size());
    if (map_heap > 0) {
      state.counters["ratio_to_map"] = static_cast<double>(heap) / static_cast<double>(map_heap);
    }
    { Index gone = std::move(index); }
    state.ResumeTiming();
  }
}

void BM_EachFormMap(benchmark::State& state) {
  const Fixture& f = Data();
  static const Map map = LoadMap(f.text);
  std::size_t i = 0;
  std::size_t seen = 0;
  for (auto _ : state) {
    MapEachForm(map, f.queries[i], [&](std::string_view s) {
      seen += s.size();
      return true;
    });
    if (++i == f.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(seen);
}

void BM_EachFormFlat(benchmark::State& state) {
  const Fixture& f = Data();
  static const Index index = Index::Build(f.text);
  std::size_t i = 0;
  std::size_t seen = 0;
  for (auto _ : state) {
    index.EachForm(f.queries[i], [&](std::string_view s) {
      seen += s.size();
      return true;
    });
    if (++i == f.queries.size()) i = 0;
  }
  benchmark::DoNotOptimize(seen);
}

BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFlat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EachFormMap);
BENCHMARK(BM_EachFormFlat);

}  // namespace
}  // namespace lexora::word::forms

BENCHMARK_MAIN();
