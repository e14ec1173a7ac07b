#ifndef LEXORA_HTTP_ROUTER_H_
#define LEXORA_HTTP_ROUTER_H_

// The route table and what happens around every route: CORS preflight, the
// plain 404, recovery from a failing handler and the access-log line.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "http/metrics.h"
#include "http/request.h"
#include "log/logger.h"

namespace lexora::http {

// Writes the whole answer to one request.
using Handler = std::function<void(ResponseWriter&, const Request&)>;

// Where a route runs: on the I/O thread that read the request (quick
// answers), or on the worker pool (long CPU work, which would hold up every
// connection of that I/O thread).
enum class Runs { kInline, kWorker };

// Filled before serving and read without locks afterwards.
class Router {
 public:
  // Adds or replaces the route of `key` (method, ":", path).
  void Handle(std::string key, Handler handler, Runs runs = Runs::kInline);
  void WithLogger(std::shared_ptr<log::Logger> logger) { log_ = std::move(logger); }
  // Counts every answered request in `metrics` (none until set).
  void WithMetrics(std::shared_ptr<Metrics> metrics) { metrics_ = std::move(metrics); }

  // Answers one request: OPTIONS preflight, route lookup (HEAD runs the GET
  // route; the transport leaves the body out), plain 404, recovery, access
  // log, metrics.
  void ServeHTTP(ResponseWriter& w, const Request& r) const;
  bool RunsOnWorker(const Request& r) const;

 private:
  struct Route {
    Handler handler;
    Runs runs = Runs::kInline;
    std::string path;  // the key's path, "/" for the root: the metrics' route label
  };
  const Route* Find(const Request& r) const;
  void Recover(ResponseWriter& w, const std::string& failure) const;
  void AccessLog(const Request& r, ResponseWriter& w, double seconds) const;

  std::unordered_map<std::string, Route> routes_;
  std::shared_ptr<log::Logger> log_ = log::NewNop();
  std::shared_ptr<Metrics> metrics_;
};

}  // namespace lexora::http

#endif  // LEXORA_HTTP_ROUTER_H_
