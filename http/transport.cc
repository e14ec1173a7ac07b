#include "http/transport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace lexora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto kReadTimeout = 60s;   // the whole request, from its first byte
constexpr auto kIdleTimeout = 60s;   // between requests of a kept-alive connection
constexpr auto kWriteTimeout = 60s;  // one answer
constexpr auto kGrace = 3s;          // for requests in flight at shutdown
constexpr auto kLinger = 2s;         // reading what follows a refused request
constexpr std::uint32_t kHeaderLimit = 1u << 20;
constexpr auto kTok = asio::as_tuple(asio::use_awaitable);

std::string FormatAddr(const tcp::endpoint& ep) {
  const auto a = ep.address();
  return a.is_v6() ? "[" + a.to_string() + "]:" + std::to_string(ep.port())
                   : a.to_string() + ":" + std::to_string(ep.port());
}

// An error of the HTTP parser (as against one of the socket or a timeout).
bool IsHttpError(const boost::system::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category();
}

// A plain-text answer made before routing (malformed request, header too
// large); the connection is closed after it.
BeastResponse PlainError(bhttp::status status) {
  BeastResponse res{status, 11};
  res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  res.set(bhttp::field::connection, "close");
  res.body() = std::to_string(static_cast<unsigned>(status)) + " " +
               std::string(bhttp::obsolete_reason(status));
  res.prepare_payload();
  return res;
}

bool IsTokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Why the body of a request cannot be read as framed, checked once its header
// is read: nullopt when it can (a Content-Length, plain chunked, or no body).
// Transfer-Encoding is a list of codings over one or more fields; the body
// can only be found when chunked is the last coding and comes once, so
// anything else is refused with 400, as are both framings at once (read one
// way here and another by a proxy in front, that is how requests get
// smuggled) and a coding in an HTTP/1.0 request, which has none. A sound
// chunked framing under another coding (gzip, chunked) is readable but not
// decoded here: 501.
std::optional<bhttp::status> FramingFault(const BeastRequest& req, bool read_as_chunked) {
  std::vector<std::string> codings;
  bool present = false;
  const auto [first, last] = req.equal_range(bhttp::field::transfer_encoding);
  for (auto field = first; field != last; ++field) {
    present = true;
    std::string_view rest = field->value();
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      item = item.substr(0, item.find(';'));  // parameters do not change the framing
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (item.empty()) continue;  // empty list elements are allowed
      std::string name;
      for (const char c : item) {
        if (!IsTokenChar(c)) return bhttp::status::bad_request;
        name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      }
      codings.push_back(std::move(name));
    }
  }
  if (!present) return std::nullopt;
  if (codings.empty() || req.version() < 11 || req.count(bhttp::field::content_length) > 0) {
    return bhttp::status::bad_request;
  }
  if (codings.back() != "chunked" ||
      std::count(codings.begin(), codings.end(), "chunked") != 1 || !read_as_chunked) {
    return bhttp::status::bad_request;
  }
  if (codings.size() > 1) return bhttp::status::not_implemented;
  return std::nullopt;
}

// The answer as it goes on the wire, in one piece: a status line, the fields
// in their order and the body (left out for HEAD, whose Content-Length still
// tells the length of the body a GET would get). One buffer makes one send
// per answer, where the message serializer hands the socket a list of small
// pieces (every name, separator and value) and walks it on every send.
std::string Wire(const BeastResponse& res, bool head) {
  const std::string_view reason = res.reason();
  std::size_t size = 32 + reason.size() + (head ? 0 : res.body().size());
  for (const auto& f : res) size += f.name_string().size() + f.value().size() + 4;
  std::string out;
  out.reserve(size);
  out += res.version() == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(res.result_int());
  out += ' ';
  out += reason;
  out += "\r\n";
  for (const auto& f : res) {
    out += f.name_string();
    out += ": ";
    out += f.value();
    out += "\r\n";
  }
  out += "\r\n";
  if (!head) out += res.body();
  return out;
}

// Answers a request that cannot be read with a plain error, then ends the
// connection: the send side is shut and whatever the client still sends is
// read and dropped for at most kLinger, since closing a socket with unread
// bytes resets the connection, which can destroy the answer before the
// client has read it. The caller closes the socket afterwards.
template <class Stream>
asio::awaitable<void> Refuse(Stream& stream, bhttp::status status) {
  auto& lowest = beast::get_lowest_layer(stream);
  {
    auto res = PlainError(status);
    lowest.expires_after(kWriteTimeout);
    auto [ec, n] = co_await bhttp::async_write(stream, res, kTok);
    if (ec) co_return;
  }
  boost::system::error_code ignored;
  lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
  lowest.expires_after(kLinger);
  std::array<char, 4096> sink;
  for (;;) {
    auto [ec, n] = co_await lowest.async_read_some(asio::buffer(sink), kTok);
    if (ec) break;
  }
}

// TLS 1.2 and 1.3 only; in 1.2 only forward-secret AEAD suites (ECDHE with
// AES-GCM or ChaCha20-Poly1305), the server's order first; no compression,
// no renegotiation.
bool ConfigureTls(SSL_CTX* ctx) {
  constexpr const char* kCiphers12 =
      "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
      "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
      "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
  constexpr const char* kSuites13 =
      "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
  SSL_CTX_set_options(ctx, SSL_OP_ALL | SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 |
                               SSL_OP_NO_TLSv1_1 | SSL_OP_NO_COMPRESSION |
                               SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  return SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
         SSL_CTX_set_cipher_list(ctx, kCiphers12) == 1 &&
         SSL_CTX_set_ciphersuites(ctx, kSuites13) == 1;
}

}  // namespace

// One connection; its operations run on its strand.
struct ConnBase {
  virtual ~ConnBase() = default;
  virtual void Stop() = 0;  // close now when idle, else after the answer
  virtual void Kill() = 0;  // close now
};

struct Transport::Impl {
  Impl(const Router& r, TransportOptions o)
      : router(r),
        options(std::move(o)),
        ioc(static_cast<int>(options.threads)),
        strand(asio::make_strand(ioc)) {}

  template <class Stream>
  struct Conn;

  util::Status Listen();
  asio::awaitable<void> AcceptLoop();
  template <class Stream>
  asio::awaitable<void> Session(std::shared_ptr<Conn<Stream>> c);
  void BeginShutdown();
  void Register(const std::shared_ptr<ConnBase>& c);
  void Unregister(ConnBase* c);
  std::vector<std::shared_ptr<ConnBase>> Live();  // the open connections

  const Router& router;
  const TransportOptions options;
  asio::io_context ioc;
  asio::strand<asio::io_context::executor_type> strand;  // shutdown state
  std::optional<ssl::context> tls;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> grace;
  std::vector<std::thread> threads;
  std::optional<asio::thread_pool> workers;
  std::atomic<bool> stopping{false};
  bool shutdown_begun = false;  // on strand

  std::mutex conns_mu;
  std::unordered_map<ConnBase*, std::weak_ptr<ConnBase>> conns;

  std::promise<void> accept_done;
  boost::system::error_code serve_error;
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
};

template <class Stream>
struct Transport::Impl::Conn : ConnBase, std::enable_shared_from_this<Conn<Stream>> {
  template <class... Args>
  explicit Conn(Args&&... args) : stream(std::forward<Args>(args)...) {}

  void Stop() override {
    asio::post(stream.get_executor(), [self = this->shared_from_this()] {
      if (self->idle) self->Close();
    });
  }
  void Kill() override {
    asio::post(stream.get_executor(), [self = this->shared_from_this()] { self->Close(); });
  }
  void Close() {
    boost::system::error_code ec;
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(stream).socket().close(ec);
  }

  Stream stream;
  std::string remote;
  bool idle = true;  // waiting for a request (or a handshake)
};

util::Status Transport::Impl::Listen() {
  const std::string& addr = options.addr;
  const auto colon = addr.rfind(':');
  if (colon == std::string::npos) {
    return util::Status::Error("listen tcp " + addr + ": missing port in address");
  }
  std::string host = addr.substr(0, colon);
  const std::string port = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  const long p = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || p < 0 || p > 65535) {
    return util::Status::Error("listen tcp " + addr + ": invalid port");
  }
  boost::system::error_code ec;
  tcp::endpoint ep;
  if (host.empty()) {
    ep = tcp::endpoint(tcp::v6(), static_cast<unsigned short>(p));
  } else {
    tcp::resolver resolver(ioc);
    auto results = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec || results.empty()) {
      return util::Status::Error("listen tcp " + addr + ": lookup " + host + ": " + ec.message());
    }
    ep = results.begin()->endpoint();
  }
  if (!options.cert.empty() && !options.key.empty()) {
    tls.emplace(ssl::context::tls_server);
    if (!ConfigureTls(tls->native_handle())) {
      return util::Status::Error("tls configuration refused by the TLS library");
    }
    tls->use_certificate_chain_file(options.cert, ec);
    if (ec) return util::Status::Error("open " + options.cert + ": " + ec.message());
    tls->use_private_key_file(options.key, ssl::context::pem, ec);
    if (ec) return util::Status::Error("open " + options.key + ": " + ec.message());
  }
  acceptor.emplace(ioc);
  auto fail = [&](const char* op) {
    acceptor.reset();
    return util::Status::Error("listen tcp " + addr + ": " + op + ": " + ec.message());
  };
  acceptor->open(ep.protocol(), ec);
  if (ec && host.empty()) {  // no IPv6: every IPv4 interface
    ep = tcp::endpoint(tcp::v4(), ep.port());
    ec.clear();
    acceptor->open(ep.protocol(), ec);
  }
  if (ec) return fail("socket");
  if (ep.protocol() == tcp::v6() && host.empty()) acceptor->set_option(asio::ip::v6_only(false), ec);
  acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  acceptor->bind(ep, ec);
  if (ec) return fail("bind");
  acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen");
  return util::Status::Ok();
}

void Transport::Impl::Register(const std::shared_ptr<ConnBase>& c) {
  std::lock_guard lock(conns_mu);
  conns.emplace(c.get(), c);
}

void Transport::Impl::Unregister(ConnBase* c) {
  bool last = false;
  {
    std::lock_guard lock(conns_mu);
    conns.erase(c);
    last = conns.empty();
  }
  if (last && stopping) {
    asio::post(strand, [this] {
      if (grace) grace->cancel();
    });
  }
}

void Transport::Impl::BeginShutdown() {
  // On strand.
  if (shutdown_begun) return;
  shutdown_begun = true;
  stopping = true;
  boost::system::error_code ec;
  if (acceptor) acceptor->close(ec);
  const std::vector<std::shared_ptr<ConnBase>> live = Live();
  for (const auto& c : live) c->Stop();
  if (live.empty()) return;
  grace.emplace(strand, kGrace);
  grace->async_wait([this](boost::system::error_code) {
    for (const auto& c : Live()) c->Kill();
  });
}

std::vector<std::shared_ptr<ConnBase>> Transport::Impl::Live() {
  std::vector<std::shared_ptr<ConnBase>> live;
  std::lock_guard lock(conns_mu);
  for (auto& [raw, weak] : conns) {
    if (auto c = weak.lock()) live.push_back(std::move(c));
  }
  return live;
}

asio::awaitable<void> Transport::Impl::AcceptLoop() {
  for (;;) {
    auto [ec, sock] = co_await acceptor->async_accept(asio::make_strand(ioc), kTok);
    if (ec) {
      if (stopping || ec == asio::error::operation_aborted) break;
      // Out of descriptors or memory, or a connection gone before accept:
      // wait a little and go on, as the listener is still sound.
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
          ec.value() == ENFILE) {
        asio::steady_timer pause(acceptor->get_executor(), 10ms);
        co_await pause.async_wait(kTok);
        continue;
      }
      serve_error = ec;
      break;
    }
    boost::system::error_code ignored;
    sock.set_option(tcp::no_delay(true), ignored);
    const auto remote = sock.remote_endpoint(ignored);
    const auto start = [&](auto c) {
      c->remote = FormatAddr(remote);
      Register(c);
      asio::co_spawn(c->stream.get_executor(), Session(c),
                     [this, raw = c.get()](std::exception_ptr) { Unregister(raw); });
    };
    if (tls) {
      start(std::make_shared<Conn<beast::ssl_stream<beast::tcp_stream>>>(std::move(sock), *tls));
    } else {
      start(std::make_shared<Conn<beast::tcp_stream>>(std::move(sock)));
    }
  }
  accept_done.set_value();
}

namespace {

asio::awaitable<void> RunOnWorker(const Router* router, ResponseWriter* w, const Request* r) {
  router->ServeHTTP(*w, *r);
  co_return;
}

}  // namespace

template <class Stream>
asio::awaitable<void> Transport::Impl::Session(std::shared_ptr<Conn<Stream>> c) {
  constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
  auto& lowest = beast::get_lowest_layer(c->stream);
  beast::flat_buffer buf;
  bool clean = true;  // the connection may be shut down politely
  if constexpr (kTls) {
    lowest.expires_after(kReadTimeout);
    auto [ec] = co_await c->stream.async_handshake(ssl::stream_base::server, kTok);
    if (ec) co_return;
  }
  for (;;) {
    // Idle until the first byte of the next request.
    c->idle = true;
    if (stopping) break;
    if (buf.size() == 0) {
      lowest.expires_after(kIdleTimeout);
      auto [ec, n] = co_await c->stream.async_read_some(buf.prepare(16 * 1024), kTok);
      if (ec) {
        clean = false;
        break;
      }
      buf.commit(n);
    }
    c->idle = false;

    lowest.expires_after(kReadTimeout);
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kMaxBodyBytes);
    bool too_large = false;
    {
      // Most requests are whole in the buffer already: parse the header in
      // place and only go back to the socket when more bytes are needed.
      boost::system::error_code ec;
      buf.consume(parser.put(buf.data(), ec));
      if (ec == bhttp::error::need_more) {
        ec = {};
        if (!parser.is_header_done()) {
          auto [rec, n] = co_await bhttp::async_read_header(c->stream, buf, parser, kTok);
          ec = rec;
        }
      }
      // A declared length over the limit is refused once the header is read.
      if (ec == bhttp::error::body_limit) {
        too_large = true;
      } else if (ec) {
        // Malformed, cut short (the client may still read after closing
        // its side) or oversized headers get a plain answer, like any HTTP
        // server; no route runs and no access line is written.
        if (IsHttpError(ec) && ec != bhttp::error::end_of_stream) {
          co_await Refuse(c->stream, ec == bhttp::error::header_limit
                                         ? bhttp::status::request_header_fields_too_large
                                         : bhttp::status::bad_request);
        }
        clean = false;
        break;
      }
    }
    BeastRequest& req = parser.get();
    if (const auto fault = FramingFault(req, parser.chunked())) {
      // Refused before any of the body is read, so the connection cannot
      // be used for another request.
      co_await Refuse(c->stream, *fault);
      clean = false;
      break;
    }
    if (!PathOf(req.target())) {
      co_await Refuse(c->stream, bhttp::status::bad_request);
      clean = false;
      break;
    }
    if (!too_large && !parser.is_done()) {
      if (beast::iequals(req[bhttp::field::expect], "100-continue")) {
        bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
        lowest.expires_after(kWriteTimeout);
        auto [ec, n] = co_await bhttp::async_write(c->stream, cont, kTok);
        if (ec) {
          clean = false;
          break;
        }
        lowest.expires_after(kReadTimeout);
      }
      auto [ec, n] = co_await bhttp::async_read(c->stream, buf, parser, kTok);
      if (ec == bhttp::error::body_limit) {
        too_large = true;
      } else if (ec) {
        // A broken body framing (a bad chunk size or extension, a chunk cut
        // short by the end of the stream) is answered while the client may
        // still read; a client too slow or gone is not.
        if (IsHttpError(ec)) co_await Refuse(c->stream, bhttp::status::bad_request);
        clean = false;
        break;
      }
    }

    BeastResponse res;
    res.version(req.version());
    {
      ResponseWriter w(&res);
      const Request r(req, c->remote, too_large);
      if (!too_large && router.RunsOnWorker(r)) {
        co_await asio::co_spawn(workers->get_executor(), RunOnWorker(&router, &w, &r), kTok);
      } else {
        router.ServeHTTP(w, r);
      }
    }
    const bool keep_alive = req.keep_alive() && !too_large && !stopping;
    res.keep_alive(keep_alive);
    res.prepare_payload();
    const std::string wire = Wire(res, req.method() == bhttp::verb::head);
    lowest.expires_after(kWriteTimeout);
    {
      auto [ec, n] = co_await asio::async_write(c->stream, asio::buffer(wire), kTok);
      if (ec) {
        clean = false;
        break;
      }
    }
    if (!keep_alive) break;
  }
  if (clean) {
    if constexpr (kTls) {
      lowest.expires_after(5s);
      co_await c->stream.async_shutdown(kTok);
    } else {
      boost::system::error_code ignored;
      lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  }
  c->Close();
}

Transport::Transport(const Router& router, TransportOptions options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {}

Transport::~Transport() {
  asio::post(impl_->strand, [impl = impl_.get()] { impl->BeginShutdown(); });
  for (auto& t : impl_->threads) t.join();
  if (impl_->workers) impl_->workers->join();
}

util::Status Transport::Serve(std::stop_token ctx) {
  Impl* impl = impl_.get();
  if (util::Status st = impl->Listen(); !st.ok()) return st;
  impl->workers.emplace(impl->options.threads);
  std::future<void> done = impl->accept_done.get_future();
  asio::co_spawn(impl->acceptor->get_executor(), impl->AcceptLoop(), asio::detached);
  impl->on_stop.emplace(ctx, [impl] { asio::post(impl->strand, [impl] { impl->BeginShutdown(); }); });
  for (unsigned i = 0; i < impl->options.threads; ++i) {
    impl->threads.emplace_back([impl] { impl->ioc.run(); });
  }
  done.wait();
  if (impl->serve_error) return util::Status::Error(impl->serve_error.message());
  return util::Status::Ok();
}

}  // namespace lexora::http
