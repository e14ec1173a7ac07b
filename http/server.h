#ifndef LEXORA_HTTP_SERVER_H_
#define LEXORA_HTTP_SERVER_H_

// The HTTP(S) server: the route table (router.h) over the connections
// (transport.h), with the handlers of handlers.h bound to what they need.

#include <memory>
#include <stop_token>
#include <string>

#include "http/router.h"
#include "http/transport.h"
#include "log/logger.h"
#include "miner/miner.h"
#include "miner/resources.h"
#include "util/status.h"

namespace lexora::http {

// Its settings are chained setters (WithLogger, WithAddr, WithTLS,
// WithWorkers), as the miner's are, not an option struct: the entry sets each
// one by its name, and each has a default until set (see each).
class Server {
 public:
  // A server with the route table filled; "miner not set" without a miner,
  // "resources not set" without the resources.
  static util::Status New(std::shared_ptr<const miner::Miner> miner,
                          std::shared_ptr<const miner::Resources> resources,
                          std::unique_ptr<Server>* out);

  Server& WithLogger(std::shared_ptr<log::Logger> logger);
  // "host:port"; "127.0.0.1:8000" until set. An empty host means every
  // interface; port 0 lets the system choose.
  Server& WithAddr(std::string addr);
  // Both PEM paths, kept only when both are non-empty: then the server speaks
  // HTTPS, else plain HTTP.
  Server& WithTLS(std::string cert, std::string key);
  // Requests handled at once: the I/O threads, and as many workers for the
  // long routes. The miner's pool is sized from the same number.
  Server& WithWorkers(unsigned workers);
  // Adds or replaces a route before Start.
  Server& HandleFunc(std::string key, Handler handler, Runs runs = Runs::kInline);

  // Logs "start http listen", serves until `ctx` is stopped (or logs why it
  // cannot listen), logs "stop http listen" and returns. Requests in flight
  // get a 3-second grace in the background, waited for by the destructor.
  void Start(std::stop_token ctx);

  // Answers one request as the server would, without a connection.
  void ServeHTTP(ResponseWriter& w, const Request& r) const { router_.ServeHTTP(w, r); }

 private:
  Server() = default;

  std::shared_ptr<log::Logger> log_ = log::NewNop();
  TransportOptions options_{
      .addr = "127.0.0.1:8000", .cert = {}, .key = {}, .threads = miner::DefaultWorkers()};
  std::shared_ptr<const miner::Miner> miner_;
  std::shared_ptr<const miner::Resources> resources_;
  std::shared_ptr<Metrics> metrics_;
  Router router_;
  std::unique_ptr<Transport> transport_;  // declared last: stopped first
};

}  // namespace lexora::http

#endif  // LEXORA_HTTP_SERVER_H_
