// Tokenizer throughput against two peers over the same corpora, in one run:
//   Tokenizer      our tokenizer handing out every token (in memory, and
//                  through a std::istream with the 4 KiB window)
//   BreakIterator  ICU's word BreakIterator producing lower-cased UTF-8
//                  tokens (every segment that is not white space)
//   BareLoop       decoding UTF-8 and lower-casing each character with
//                  u_tolower, nothing else
// Corpora: ru.txt and en.txt in $LEXORA_CORPUS_DIR (default build/corpus),
// made by bench/text/make-corpus.sh. Goal: Tokenizer >= 3x BreakIterator and
// >= 0.8x BareLoop on both. Run (medians of ten runs of each):
//   build/bench/text/text_tokenizer_bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "text/tokenizer.h"

namespace {

const std::string* Corpus(const std::string& name) {
  static std::map<std::string, std::unique_ptr<std::string>> cache;
  auto& slot = cache[name];
  if (!slot) {
    const char* dir = std::getenv("LEXORA_CORPUS_DIR");
    std::ifstream in(std::string(dir != nullptr ? dir : LEXORA_CORPUS_DIR) + "/" + name + ".txt",
                     std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream all;
    all << in.rdbuf();
    slot = std::make_unique<std::string>(all.str());
  }
  return slot.get();
}

#define LEXORA_CORPUS_OR_SKIP(var, state, name)                           \
  const std::string* var = Corpus(name);                                  \
  if (var == nullptr || var->empty()) {                                   \
    state.SkipWithError("no corpus: run bash bench/text/make-corpus.sh"); \
    return;                                                               \
  }

void BM_Tokenizer(benchmark::State& state, const char* name) {
  LEXORA_CORPUS_OR_SKIP(text, state, name);
  std::int64_t tokens = 0;
  for (auto _ : state) {
    auto [t, error] = lexora::text::Tokenizer::New(*text);
    while (auto token = t->Token()) {
      benchmark::DoNotOptimize(token->data());
      ++tokens;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}

void BM_TokenizerStream(benchmark::State& state, const char* name) {
  LEXORA_CORPUS_OR_SKIP(text, state, name);
  for (auto _ : state) {
    std::istringstream in(*text);
    auto [t, error] = lexora::text::Tokenizer::New(in);
    while (auto token = t->Token()) benchmark::DoNotOptimize(token->data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
}

void BM_BreakIterator(benchmark::State& state, const char* name) {
  LEXORA_CORPUS_OR_SKIP(text, state, name);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no ICU word break iterator");
    return;
  }
  std::string token;
  std::int64_t tokens = 0;
  for (auto _ : state) {
    icu::UnicodeString utext = icu::UnicodeString::fromUTF8(*text);
    words->setText(utext);
    std::int32_t start = words->first();
    for (std::int32_t end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next()) {
      icu::UnicodeString piece = utext.tempSubStringBetween(start, end);
      if (words->getRuleStatus() == UBRK_WORD_NONE && u_isUWhiteSpace(piece.char32At(0))) {
        continue;
      }
      token.clear();
      piece.toLower().toUTF8String(token);
      benchmark::DoNotOptimize(token.data());
      ++tokens;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
  state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}

void BM_BareLoop(benchmark::State& state, const char* name) {
  LEXORA_CORPUS_OR_SKIP(text, state, name);
  const auto* s = reinterpret_cast<const std::uint8_t*>(text->data());
  const auto n = static_cast<std::int32_t>(text->size());
  for (auto _ : state) {
    UChar32 sum = 0;
    for (std::int32_t i = 0; i < n;) {
      UChar32 c;
      U8_NEXT(s, i, n, c);
      sum += u_tolower(c);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
}

// The machine is shared: run with repetitions and compare medians.
void Setup(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK_CAPTURE(BM_Tokenizer, ru, "ru")->Apply(Setup);
BENCHMARK_CAPTURE(BM_TokenizerStream, ru, "ru")->Apply(Setup);
BENCHMARK_CAPTURE(BM_BreakIterator, ru, "ru")->Apply(Setup);
BENCHMARK_CAPTURE(BM_BareLoop, ru, "ru")->Apply(Setup);
BENCHMARK_CAPTURE(BM_Tokenizer, en, "en")->Apply(Setup);
BENCHMARK_CAPTURE(BM_TokenizerStream, en, "en")->Apply(Setup);
BENCHMARK_CAPTURE(BM_BreakIterator, en, "en")->Apply(Setup);
BENCHMARK_CAPTURE(BM_BareLoop, en, "en")->Apply(Setup);
