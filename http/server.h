#ifndef LEXORA_HTTP_SERVER_H_
#define LEXORA_HTTP_SERVER_H_

// The HTTP(S) server: one route table, CORS preflight, recovery from failing
// handlers, one access-log line per request.
//
// Threads: a few I/O threads serve every connection (HTTP/1.1 keep-alive, one
// request at a time per connection, connections served concurrently).
// Routes marked kWorker (long CPU work) run on a separate pool so that they
// never hold up the I/O threads. The route table is filled before Start and
// read without locks afterwards.
//
// TLS: 1.2 and 1.3 only, forward-secret AEAD suites, no compression, no
// renegotiation.
//
// Limits: the whole request (headers and body) must arrive within 60 s, a
// kept-alive connection may stay idle 60 s, writing one answer may take 60 s;
// headers up to 1 MiB (431 beyond), bodies up to kMaxBodyBytes (413 with the
// "payload_too_large" envelope beyond).
//
// Framing: a request whose header or body framing cannot be read (a broken
// chunk, a body cut short, Transfer-Encoding whose last coding is not chunked,
// Transfer-Encoding with Content-Length or in HTTP/1.0) gets a plain 400, a
// transfer coding under chunked (gzip, chunked) a plain 501; either way the
// connection is closed after the answer.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "api/status.h"
#include "http/request.h"
#include "log/logger.h"
#include "miner/miner.h"

namespace lexora::http {

inline constexpr std::size_t kMaxBodyBytes = 32u << 20;

class Server {
 public:
  using Handler = std::function<void(Server&, ResponseWriter&, const Request&)>;
  enum class Runs { kInline, kWorker };
  struct Route {
    Handler handler;
    Runs runs = Runs::kInline;
  };

  // A server with the route table filled; "miner not set" without a miner.
  static api::Status New(std::shared_ptr<miner::Miner> miner, std::unique_ptr<Server>* out);

  // Waits for requests in flight (at most the 3-second grace) and stops the
  // server's threads.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Server& WithLogger(std::shared_ptr<log::Logger> logger);
  // "host:port"; "127.0.0.1:8000" until set. An empty host means every
  // interface; port 0 lets the system choose.
  Server& WithAddr(std::string addr);
  // Both PEM paths, kept only when both are non-empty: then the server speaks
  // HTTPS, else plain HTTP.
  Server& WithTLS(std::string cert, std::string key);
  // Adds or replaces a route before Start (used by endpoints and tests).
  Server& HandleFunc(std::string key, Handler handler, Runs runs = Runs::kInline);

  // Serves until `ctx` is stopped, then closes the listener at once and
  // returns; requests in flight get a 3-second grace in the background.
  // Returns at once, after logging the error, when it cannot listen.
  void Start(std::stop_token ctx);

  // Routes one request: OPTIONS preflight, route lookup, plain 404,
  // recovery, access log. Called by the I/O side for every request.
  void ServeHTTP(ResponseWriter& w, const Request& r);
  bool RunsOnWorker(const Request& r) const;

  // Route handlers.
  void CallPing(ResponseWriter& w, const Request& r);
  void Version(ResponseWriter& w, const Request& r);
  void CallAnalyse(ResponseWriter& w, const Request& r);
  void Compare(ResponseWriter& w, const Request& r);

  const std::shared_ptr<log::Logger>& logger() const { return log_; }

 private:
  struct Impl;
  Server() = default;
  void Recover(ResponseWriter& w, const std::string& failure);
  void AccessLog(const Request& r, const ResponseWriter& w, double seconds);

  std::shared_ptr<log::Logger> log_ = log::NewNop();
  std::string addr_ = "127.0.0.1:8000";
  std::shared_ptr<miner::Miner> miner_;
  std::unordered_map<std::string, Route> router_;
  std::string cert_;
  std::string key_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lexora::http

#endif  // LEXORA_HTTP_SERVER_H_
