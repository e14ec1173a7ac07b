// A minimal keep-alive HTTP/1.1 server on Beast answering "Hello" to every
// request, with as many I/O threads as the service uses. The yardstick of
// bench/http/run.sh.
//   lexora_bench_hello <port>
//   lexora_bench_hello --free-port    prints a loopback port free right now

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Makes an awaited call return its error code as the first tuple element instead of throwing, so
// the loops below can test it.
constexpr auto kTok = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> Session(beast::tcp_stream stream) {
  // Outlives the single request: bytes read past its end stay here for the next read.
  beast::flat_buffer buf;
  for (;;) {
    http::request<http::string_body> req;
    // Renewed once per turn, so one 60-second limit covers both the wait for a request and the
    // write of its answer.
    stream.expires_after(std::chrono::seconds(60));
    auto [ec, n] = co_await http::async_read(stream, buf, req, kTok);
    if (ec) break;
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.set(http::field::content_type, "text/plain");
    res.body() = "Hello";
    res.keep_alive(req.keep_alive());
    // Must follow the body assignment, as it derives Content-Length (5 here), by which a
    // keep-alive client finds the end of the answer.
    res.prepare_payload();
    auto [wec, wn] = co_await http::async_write(stream, res, kTok);
    if (wec || !res.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> Listen(tcp::acceptor& acceptor) {
  for (;;) {
    // A strand per connection keeps its session from running on two threads at once.
    auto [ec, sock] = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), kTok);
    if (ec) continue;
    sock.set_option(tcp::no_delay(true));
    asio::co_spawn(sock.get_executor(), Session(beast::tcp_stream(std::move(sock))), asio::detached);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--free-port") {
    asio::io_context ioc;
    // Port 0 lets the system pick the port, which local_endpoint then reports.
    tcp::acceptor probe(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    std::printf("%u\n", static_cast<unsigned>(probe.local_endpoint().port()));
    return 0;
  }
  const auto port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 8080);
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  asio::io_context ioc(static_cast<int>(threads));
  tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), port});
  asio::co_spawn(ioc, Listen(acceptor), asio::detached);
  std::vector<std::thread> pool;
  // Starts at 1 because the main thread also runs the context: with 8 threads, 7 are spawned here.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
  ioc.run();
}
