// What each start-up loader costs, on the real embedded texts.
//
//   build/bench/app/startup_bench
//
// For every store, two benchmarks over the same gzip streams in one run:
//  - Gunzip/<store>: decompressing them (res::PrepareData), the floor that
//    any loader pays;
//  - Load/<store>:   the store's whole Load (decompression included), which is
//    what its loader in app/loaders.cc does before handing the pages back.
// Load/<store> divided by Gunzip/<store> is the parsing and building cost in
// units of the decompression. The counter heap_MB is the heap the built
// store holds (mallinfo2, in use after minus before, the texts freed).
// The loaders release the embedded pages after one run; these benchmarks call
// the Load functions underneath, which leave them in place, so they repeat.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "classify/model.h"
#include "geo/gazetteer.h"
#include "res/blob.h"
#include "res/data.h"
#include "res/gzip.h"
#include "word/forms.h"
#include "word/schema.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora {
namespace {

std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

std::span<const unsigned char> Nth(std::span<const res::Blob> table, std::size_t i) {
  return i < table.size() ? table[i].bytes : std::span<const unsigned char>();
}

// Builds one store from its table and keeps it alive until the returned
// holder is destroyed (so that heap_MB sees the store, not its texts).
using Holder = std::shared_ptr<void>;
template <typename T>
Holder Keep(T&& value) {
  return std::make_shared<std::decay_t<T>>(std::forward<T>(value));
}

// The loaders that more than one store shares (the two classifier models,
// the two stop lists, the two sequence lists).
Holder LoadModel(std::span<const res::Blob> t) {
  auto model = std::make_shared<classify::Model>();
  if (!classify::LoadModel({Nth(t, 0), Nth(t, 1), Nth(t, 2), Nth(t, 3)}, *model).ok()) std::abort();
  return model;
}

Holder LoadStop(std::span<const res::Blob> t) {
  word::WordSet set;
  if (!word::stop::Load(Nth(t, 0), Nth(t, 1), set).ok()) std::abort();
  return Keep(std::move(set));
}

Holder LoadSequence(std::span<const res::Blob> t) {
  word::WordSet set;
  if (!word::sequence::Load(Nth(t, 0), set).ok()) std::abort();
  return Keep(std::move(set));
}

struct Case {
  const char* name;
  std::span<const res::Blob> (*table)();
  std::function<Holder(std::span<const res::Blob>)> load;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"forms", res::data::Forms,
       [](std::span<const res::Blob> t) {
         word::forms::Index index;
         if (!word::forms::Load(Nth(t, 0), index).ok()) std::abort();
         return Keep(std::move(index));
       }},
      {"schema", res::data::Schema,
       [](std::span<const res::Blob> t) {
         res::Prepared text = res::PrepareData(Nth(t, 0));
         std::string duplicate;
         auto index = word::SchemaIndex::Build(text.text, word::CurrentYear(), &duplicate);
         if (!index) std::abort();
         return Holder(std::move(index));
       }},
      {"stem", res::data::Stem,
       [](std::span<const res::Blob> t) {
         auto stores = std::make_shared<std::pair<word::stem::Store, word::stem::Store>>();
         if (!word::stem::Load(Nth(t, 0), Nth(t, 1), stores->first, stores->second).ok()) {
           std::abort();
         }
         return Holder(std::move(stores));
       }},
      {"nclass", res::data::Nclass, LoadModel},
      {"tclass", res::data::Tclass, LoadModel},
      {"geo", res::data::Geo,
       [](std::span<const res::Blob> t) {
         geo::Store store;
         if (!geo::Load(Nth(t, 0), store).ok()) std::abort();
         return Keep(std::move(store));
       }},
      {"word_stop", res::data::WordStop, LoadStop},
      {"word_sequence", res::data::WordSequence, LoadSequence},
      {"tclass_stop", res::data::TclassStop, LoadStop},
      {"tclass_sequence", res::data::TclassSequence, LoadSequence},
  };
  return cases;
}

void BM_Gunzip(benchmark::State& state, const Case* c) {
  const std::span<const res::Blob> table = c->table();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const res::Blob& b : table) {
      res::Prepared text = res::PrepareData(b.bytes);
      bytes += text.text.size();
      benchmark::DoNotOptimize(text.text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Load(benchmark::State& state, const Case* c) {
  const std::span<const res::Blob> table = c->table();
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    Holder store = c->load(table);
    state.PauseTiming();
    state.counters["heap_MB"] = static_cast<double>(HeapInUse() - before) / 1e6;
    store.reset();
    state.ResumeTiming();
  }
}

// Every store one after the other, as the program starts.
void BM_LoadAll(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Holder> stores;
    for (const Case& c : Cases()) stores.push_back(c.load(c.table()));
    state.PauseTiming();
    stores.clear();
    state.ResumeTiming();
  }
}

const bool registered = [] {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark((std::string("Gunzip/") + c.name).c_str(), BM_Gunzip, &c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Load/") + c.name).c_str(), BM_Load, &c)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("LoadAll", BM_LoadAll)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace lexora

BENCHMARK_MAIN();
