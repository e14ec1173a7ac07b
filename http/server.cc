/*
 * Assembles the server: New fills the route table, the setters adjust the options, and Start hands
 * both to a Transport and blocks while it serves. The Server owns the miner, resources and metrics
 * that its handlers reach by raw pointer. Settings must come before Start, because the Transport
 * takes its own copy of the options.
 */
#include "http/server.h"

#include <chrono>
#include <utility>

#include "api/version.h"
#include "http/handlers.h"
#include "res/data.h"

namespace lexora::http {

util::Status Server::New(std::shared_ptr<const miner::Miner> miner,
                         std::shared_ptr<const miner::Resources> resources,
                         std::unique_ptr<Server>* out) {
  // On either error out is left untouched; it is assigned only once the table is complete.
  if (!miner) return util::Status::Error("miner not set");
  if (!resources) return util::Status::Error("resources not set");
  std::unique_ptr<Server> s(new Server());
  s->miner_ = std::move(miner);
  s->resources_ = std::move(resources);
  s->metrics_ = std::make_shared<Metrics>(std::string(api::Version()));
  // The raw pointers stay valid because the Server holds the shared ones, and transport_, declared
  // last, is destroyed first and joins its threads before they go.
  auto analyse = [m = s->miner_.get(), res = s->resources_.get(), metrics = s->metrics_.get()](
                     ResponseWriter& w, const Request& r) {
    metrics->AnalyseStarted();
    const auto start = std::chrono::steady_clock::now();
    CallAnalyse(*m, res->gazetteer, w, r);
    metrics->AnalyseDone(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        r.Body().size());
  };
  Router& router = s->router_;
  router.WithMetrics(s->metrics_);
  router.Handle("POST:/lexora/api/v1/analyse", analyse, Runs::kWorker);
  router.Handle("POST:/lexora/api/v1/compare", Compare, Runs::kWorker);
  router.Handle("GET:/lexora/api/v1/version", Version);
  // HEAD needs no key of its own, as the router looks it up as GET.
  for (const char* key : {"GET:/ping", "POST:/ping", "GET:/healthz", "POST:/healthz"}) {
    router.Handle(key, CallPing);
  }
  router.Handle("GET:/metrics", [metrics = s->metrics_.get()](ResponseWriter& w, const Request&) {
    w.Header().set(bhttp::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
    w.WriteHeader(200);
    w.Write(metrics->Render());
  });
  // The page and the API description, compiled in.
  for (const res::Blob& file : res::data::Web()) {
    const std::string_view path = file.key;
    // Whatever is neither .html nor .svg is served as YAML, so another kind of embedded file needs
    // a branch here.
    const std::string_view type = path.ends_with(".html") ? "text/html; charset=utf-8"
                                  : path.ends_with(".svg") ? "image/svg+xml"
                                                           : "application/yaml; charset=utf-8";
    // The root's route key is "GET:" (a key loses its trailing "/").
    const std::string key = path == "/index.html" ? "GET:" : "GET:" + std::string(path);
    // Captured by value, since the handler outlives the loop's reference.
    router.Handle(key, [type, file](ResponseWriter& w, const Request&) {
      ServeFile(w, type, {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()});
    });
  }
  *out = std::move(s);
  return util::Status::Ok();
}

Server& Server::WithLogger(std::shared_ptr<log::Logger> logger) {
  // The router takes its copy first; the move on the next line empties the parameter.
  router_.WithLogger(logger);
  log_ = std::move(logger);
  return *this;
}

Server& Server::WithAddr(std::string addr) {
  options_.addr = std::move(addr);
  return *this;
}

Server& Server::WithTLS(std::string cert, std::string key) {
  // With one of the two missing, the earlier setting stays, so a later call with empty paths does
  // not turn TLS off.
  if (!cert.empty() && !key.empty()) {
    options_.cert = std::move(cert);
    options_.key = std::move(key);
  }
  return *this;
}

Server& Server::WithWorkers(unsigned workers) {
  // Zero becomes 1: without a thread to run the I/O context, the accept loop would never run and
  // Start would wait forever.
  options_.threads = std::max(1u, workers);
  return *this;
}

Server& Server::HandleFunc(std::string key, Handler handler, Runs runs) {
  // A key that New already registered is replaced: "GET:/ping" here takes over from CallPing.
  router_.Handle(std::move(key), std::move(handler), runs);
  return *this;
}

void Server::Start(std::stop_token ctx) {
  log_->Infof("start http listen %s", options_.addr.c_str());
  // transport_ stays set after Serve returns, even when listening failed, so a second Start only
  // logs its two lines.
  if (!transport_) {  // started once
    transport_ = std::make_unique<Transport>(router_, options_);
    // Serve returns when accepting ends, while its threads may still be finishing requests; they
    // are joined when transport_ is destroyed. A failure is only logged, as Start returns nothing.
    if (util::Status st = transport_->Serve(std::move(ctx)); !st.ok()) log_->Error(st.message());
  }
  log_->Info("stop http listen");
}

}  // namespace lexora::http
