#include "http/server.h"

#include <utility>

#include "http/handlers.h"

namespace lexora::http {

api::Status Server::New(std::shared_ptr<const miner::Miner> miner,
                        std::shared_ptr<const miner::Resources> resources,
                        std::unique_ptr<Server>* out) {
  if (!miner) return api::Status::Error("miner not set");
  if (!resources) return api::Status::Error("resources not set");
  std::unique_ptr<Server> s(new Server());
  s->miner_ = std::move(miner);
  s->resources_ = std::move(resources);
  auto analyse = [m = s->miner_.get(), r = s->resources_.get()](ResponseWriter& w,
                                                                const Request& req) {
    CallAnalyse(*m, r->gazetteer, w, req);
  };
  Router& router = s->router_;
  router.Handle("POST:/lexora/api/v1/analyse", analyse, Runs::kWorker);
  router.Handle("POST:/lexora/api/v1/compare", Compare, Runs::kWorker);
  router.Handle("GET:/lexora/api/v1/version", Version);
  for (const char* key : {"GET:/ping", "POST:/ping", "GET:/healthz", "POST:/healthz"}) {
    router.Handle(key, CallPing);
  }
  *out = std::move(s);
  return api::Status::Ok();
}

Server& Server::WithLogger(std::shared_ptr<log::Logger> logger) {
  router_.WithLogger(logger);
  log_ = std::move(logger);
  return *this;
}

Server& Server::WithAddr(std::string addr) {
  options_.addr = std::move(addr);
  return *this;
}

Server& Server::WithTLS(std::string cert, std::string key) {
  if (!cert.empty() && !key.empty()) {
    options_.cert = std::move(cert);
    options_.key = std::move(key);
  }
  return *this;
}

Server& Server::WithWorkers(unsigned workers) {
  options_.threads = std::max(1u, workers);
  return *this;
}

Server& Server::HandleFunc(std::string key, Handler handler, Runs runs) {
  router_.Handle(std::move(key), std::move(handler), runs);
  return *this;
}

void Server::Start(std::stop_token ctx) {
  log_->Infof("start http listen %s", options_.addr.c_str());
  if (!transport_) {  // started once
    transport_ = std::make_unique<Transport>(router_, options_);
    if (api::Status st = transport_->Serve(std::move(ctx)); !st.ok()) log_->Error(st.message());
  }
  log_->Info("stop http listen");
}

}  // namespace lexora::http
