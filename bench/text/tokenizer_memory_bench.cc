// Memory of the tokenizer over a long input: 1 GiB of generated text (Russian
// and English words, numbers, punctuation, web addresses, hashtags), streamed
// through a Reader and tokenized to the end. Reports the resident size at the
// start of the run and its largest growth, sampled every 64 KiB of input.
// Goal: growth under 10 MB, whatever the size of the text.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/tokenizer.h"

namespace {

long ResidentKb() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Text made of a fixed vocabulary chosen by a linear congruential generator;
// samples the resident size as it goes.
class GeneratedText final : public lexora::text::Reader {
 public:
  GeneratedText(std::size_t total, long* peakKb) : left_(total), peakKb_(peakKb) {}

  std::size_t Read(char* dst, std::size_t size) override {
    if ((produced_ & 0xFFFF) < size) *peakKb_ = std::max(*peakKb_, ResidentKb());
    std::size_t n = 0;
    while (n < size && left_ > 0) {
      if (pending_.empty()) pending_ = NextWord();
      std::size_t k = std::min({size - n, pending_.size(), left_});
      std::memcpy(dst + n, pending_.data(), k);
      pending_.remove_prefix(k);
      n += k;
      left_ -= k;
    }
    produced_ += n;
    return n;
  }

 private:
  std::string_view NextWord() {
    static constexpr std::array<std::string_view, 24> kWords = {
        "Москва ",   "столица ", "России, ",   "ёлка ",     "в ",           "и ",
        "text ",     "the ",     "tokenizer ", "e-mail ",   "3.14 ",        "12:30 ",
        "«цитата» ", "don't ",   "#тег ",      "@user ",    "— ",           "https://x.ru/a?b=1 ",
        "1,000 ",    "Ёжик... ", "l’homme ",   "Привет!\n", "mixed-слово ", "№5 "};
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return kWords[(state_ >> 33) % kWords.size()];
  }

  std::size_t left_;
  std::size_t produced_ = 0;
  long* peakKb_;
  std::string_view pending_;
  unsigned long long state_ = 42;
};

void BM_TokenizerMemory(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0)) << 20;
  long startKb = 0;
  long peakKb = 0;
  std::int64_t tokens = 0;
  for (auto _ : state) {
    startKb = ResidentKb();
    peakKb = startKb;
    GeneratedText text(total, &peakKb);
    auto [t, error] = lexora::text::Tokenizer::New(text);
    while (auto token = t->Token()) {
      benchmark::DoNotOptimize(token->data());
      ++tokens;
    }
    peakKb = std::max(peakKb, ResidentKb());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["rss_start_kb"] = static_cast<double>(startKb);
  state.counters["rss_growth_kb"] = static_cast<double>(peakKb - startKb);
}

}  // namespace

// Input sizes in MiB: the growth must not depend on them.
BENCHMARK(BM_TokenizerMemory)->Arg(16)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);
