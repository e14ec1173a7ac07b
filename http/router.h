#ifndef LEXORA_HTTP_ROUTER_H_
#define LEXORA_HTTP_ROUTER_H_

// The route table and what happens around every route: CORS preflight, the
// plain 404, recovery from a failing handler and the access-log line.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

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

  // Answers one request: OPTIONS preflight, route lookup, plain 404,
  // recovery, access log.
  void ServeHTTP(ResponseWriter& w, const Request& r) const;
  bool RunsOnWorker(const Request& r) const;

 private:
  struct Route {
    Handler handler;
    Runs runs = Runs::kInline;
  };
  void Recover(ResponseWriter& w, const std::string& failure) const;
  void AccessLog(const Request& r, const ResponseWriter& w, double seconds) const;

  std::unordered_map<std::string, Route> routes_;
  std::shared_ptr<log::Logger> log_ = log::NewNop();
};

}  // namespace lexora::http

#endif  // LEXORA_HTTP_ROUTER_H_
