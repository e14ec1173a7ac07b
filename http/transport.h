#ifndef LEXORA_HTTP_TRANSPORT_H_
#define LEXORA_HTTP_TRANSPORT_H_

// Connections: listening, TLS, reading and framing requests, writing answers,
// shutdown with a grace for requests in flight.
//
// Threads: `threads` I/O threads serve every connection (HTTP/1.1 keep-alive,
// one request at a time per connection, connections served concurrently),
// and as many worker threads run the routes the router marks kWorker.
//
// TLS: 1.2 and 1.3 only, forward-secret AEAD suites, no compression, no
// renegotiation.
//
// Limits: the whole request (headers and body) must arrive within 60 s, a
// kept-alive connection may stay idle 60 s, writing one answer may take 60 s;
// headers up to 1 MiB (431 beyond), bodies up to kMaxBodyBytes (the router
// answers 413 beyond).
//
// Framing: a request whose header or body framing cannot be read (a broken
// chunk, a body cut short, Transfer-Encoding whose last coding is not chunked,
// Transfer-Encoding with Content-Length or in HTTP/1.0) gets a plain 400, a
// transfer coding under chunked (gzip, chunked) a plain 501; either way the
// connection is closed after the answer.

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>

#include "http/router.h"
#include "util/status.h"

namespace lexora::http {

inline constexpr std::size_t kMaxBodyBytes = 32u << 20;

struct TransportOptions {
  std::string addr;  // "host:port"; an empty host means every interface
  std::string cert;  // PEM paths; HTTPS when both are set
  std::string key;
  unsigned threads = 2;  // I/O threads, and as many workers
};

class Transport {
 public:
  // `router` must outlive the transport.
  Transport(const Router& router, TransportOptions options);
  // Waits for requests in flight (at most the 3-second grace) and stops the
  // threads.
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Listens, then serves until `ctx` is stopped, when it closes the listener
  // at once and returns; requests in flight get their grace in the
  // background. The error is why it could not listen or stopped accepting.
  util::Status Serve(std::stop_token ctx);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lexora::http

#endif  // LEXORA_HTTP_TRANSPORT_H_
