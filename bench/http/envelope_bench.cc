/*
 * Times two parts of building a JSON answer: sending one generated value through the envelope into
 * a fresh response, and escaping either plain ASCII (argument 0) or Cyrillic with markup (argument
 * 1).
 */
#include <benchmark/benchmark.h>

#include "api/records.h"
#include "api/uuid.h"
#include "http/envelope.h"

namespace lexora::http {
namespace {

void BM_VersionEnvelope(benchmark::State& state) {
  for (auto _ : state) {
    BeastResponse res;
    ResponseWriter w(&res);
    sendData(w, api::Generator::Next());
    benchmark::DoNotOptimize(res.body().data());
  }
}
BENCHMARK(BM_VersionEnvelope);

void BM_EscapeText(benchmark::State& state) {
  const std::string text(4096, 'a');
  std::string russian;
  // Each repeat is 12 bytes in UTF-8, so this text has 6144 bytes against 4096.
  for (int i = 0; i < 512; ++i) russian += "тест <b>";
  for (auto _ : state) {
    std::string out;
    api::AppendJsonString(&out, state.range(0) ? russian : text);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EscapeText)->Arg(0)->Arg(1);

}  // namespace
}  // namespace lexora::http
