// What asking for the mentions costs: the analyse route as the server runs
// it (router, handler, envelope), with the program's own resources, on real
// news as plain text and as HTML, with and without "mentions": true.
//
// Each iteration answers one document twice, once each way, the order
// alternating from one iteration to the next, over up to 50 different
// documents in turn; the counters are the totals of each way and their
// ratio, in wall time (an analysis runs on four threads) and in the CPU time
// of the whole process (the work it costs):
//   ratio_wall, ratio_cpu   with mentions over without (goal: at most 1.10)
//   ms_plain, ms_mentions   mean wall milliseconds of one answer each way
// Documents: articles of ../shared/data/topics/rt-sections, each the title
// of its first article and the bodies of as many as it takes, cut to the
// size (KB); the run skips when the file is absent. Loading takes seconds.
//
//   build/bench/http/lexora_bench_mentions --benchmark_min_time=5

#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/loaders.h"
#include "bench/articles.h"
#include "http/server.h"
#include "miner/miner.h"

namespace lexora::http {
namespace {

std::unique_ptr<Server> MakeServer() {
  auto resources = std::make_shared<miner::Resources>();
  if (!app::LoadResources(app::DefaultLoaders(), resources.get()).ok()) return nullptr;
  std::unique_ptr<Server> server;
  if (!Server::New(miner::Miner::New(resources), resources, &server).ok()) return nullptr;
  return server;
}

Server* TheServer() {
  static const std::unique_ptr<Server> server = MakeServer();
  return server.get();
}

const std::vector<bench::Article>& Articles() {
  static const std::vector<bench::Article> articles = bench::ReadArticles();
  return articles;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '\n') {
      out += "</p>\n<p>";
    } else {
      out += c;
    }
  }
  return out;
}

// The request bodies of up to 50 documents of about `kb` KB, without and
// with mentions.
std::vector<std::pair<std::string, std::string>> Bodies(int kb, bool html) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t next = 0;
  const auto& articles = Articles();
  while (out.size() < 50 && next < articles.size()) {
    const std::string title = articles[next].title;
    std::string body;
    while (body.size() < static_cast<std::size_t>(kb) * 1024 && next < articles.size()) {
      body += articles[next++].text + "\n";
    }
    if (body.size() < static_cast<std::size_t>(kb) * 1024) break;
    std::string content(bench::CutKb(body, kb));
    if (html) content = "<article><h1>" + Escaped(title) + "</h1><p>" + Escaped(content) + "</p></article>";
    nlohmann::json request = {{"title", title}, {"content", content}, {"isHTML", html}};
    const std::string without = request.dump();
    request["mentions"] = true;
    out.emplace_back(without, request.dump());
  }
  return out;
}

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool Answer(Server& server, const std::string& body) {
  BeastRequest req{bhttp::verb::post, "/lexora/api/v1/analyse", 11};
  req.set(bhttp::field::content_type, "application/json");
  req.body() = body;
  BeastResponse res;
  {
    ResponseWriter w(&res);
    const Request r(req, "-", false);
    server.ServeHTTP(w, r);
  }
  return res.result_int() == 200;
}

void BM_Mentions(benchmark::State& state) {
  Server* server = TheServer();
  const auto bodies = Bodies(static_cast<int>(state.range(0)), state.range(1) != 0);
  if (server == nullptr || bodies.empty()) {
    state.SkipWithError("no resources or no documents: ../shared/data is absent");
    return;
  }
  double wall[2] = {}, cpu[2] = {};
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [without, with] = bodies[i % bodies.size()];
    for (int k = 0; k < 2; ++k) {
      const int way = (k + static_cast<int>(i)) % 2;  // 0: without, 1: with
      const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
      if (!Answer(*server, way == 0 ? without : with)) {
        state.SkipWithError("the route failed");
        return;
      }
      wall[way] += Seconds(CLOCK_MONOTONIC) - w0;
      cpu[way] += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    }
    ++i;
  }
  state.counters["ratio_wall"] = wall[1] / wall[0];
  state.counters["ratio_cpu"] = cpu[1] / cpu[0];
  state.counters["ms_plain"] = 1e3 * wall[0] / static_cast<double>(i);
  state.counters["ms_mentions"] = 1e3 * wall[1] / static_cast<double>(i);
  state.counters["documents"] = static_cast<double>(bodies.size());
}
BENCHMARK(BM_Mentions)
    ->ArgNames({"kb", "html"})
    ->ArgsProduct({{1, 5, 50}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lexora::http

BENCHMARK_MAIN();
