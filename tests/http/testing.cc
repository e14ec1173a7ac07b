/*
 * Starts real child processes and talks to them over loopback, so that tests can check a whole
 * running service from outside. A test typically picks a port, spawns the binary, polls until the
 * port accepts, sends requests, then signals the child and collects its exit status. Waits take an
 * absolute deadline and poll for the condition, while blocking socket exchanges are cut off by a
 * helper thread. Failures come back as values such as -1, an empty optional or a response whose ok
 * is false, which leaves the assertion to the test.
 */
#include "tests/http/testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

extern char** environ;

namespace lexora::testing {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the template has to be a writable string
  // and not a temporary.
  std::string tmpl = (fs::temp_directory_path() / "lexora-test-XXXXXX").string();
  path_ = mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::set<std::string> TempDir::Files() const {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

int FreePort() {
  // A port the system hands out for port 0 comes from the range it also
  // gives to outgoing connections, so a test's many clients may take it
  // before the service binds it. Ports below that range are drawn at
  // random instead (tests run in parallel) and kept when they bind.
  static std::mutex mu;
  // The process id in the seed gives test processes started in the same second different port
  // sequences.
  static std::minstd_rand random(static_cast<unsigned>(getpid()) ^
                                 static_cast<unsigned>(std::time(nullptr)));
  std::lock_guard lock(mu);
  for (;;) {
    // The remainder is 0 to 11999, so ports run from 20000 to 31999.
    const int port = 20000 + static_cast<int>(random() % 12000);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Without this, a port with old connections still in TIME_WAIT would fail to bind and be
    // passed over.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

namespace {

bool Connects(int port) {
  const int fd = ConnectLoopback(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// A short pause between polls of a condition that has no event to wait on.
void PollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

}  // namespace

bool WaitForPort(int port, Deadline deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    // A successful probe is a real connection that is closed at once, so the service sees one
    // client that sends nothing.
    if (Connects(port)) return true;
    PollPause();
  }
  return false;
}

Process::Process(std::vector<std::string> argv, const std::string& out_dir) {
  static int counter = 0;
  // The process id and counter keep output names apart when several children share a directory,
  // for example stdout-4711-1 and stdout-4711-2.
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
  out_ = out_dir + "/stdout-" + tag;
  err_ = out_dir + "/stderr-" + tag;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With /dev/null as its input, a child that reads standard input sees the end at once instead of
  // waiting on the test's terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  // These pointers refer to the strings in argv, which must stay unchanged until the spawn
  // returns.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // posix_spawn does no PATH search, so argv[0] must be a path. A pid_ of -1 turns Signal, Wait
  // and the destructor into no-ops.
  if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Process::~Process() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    // Waiting after the kill reaps the child, which would otherwise remain a zombie while the test
    // process lives.
    Wait(In(std::chrono::seconds(10)));
  }
}

void Process::Signal(int sig) const {
  // Once the child is reaped its id may belong to another process, so a stored status blocks
  // further signals.
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::optional<int> Process::Wait(Deadline deadline) {
  // A child can be reaped only once, so later calls return the stored status.
  if (status_ || pid_ <= 0) return status_;
  // The pidfd becomes readable when the child exits, so poll can sleep until then. Where the call
  // fails, the loop falls back to short pauses.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    int st = 0;
    // This check precedes the deadline test, so a child that has already ended is reported even
    // when the deadline has passed.
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      // A child that calls exit(3) gives 3; one killed by SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    } else {
      PollPause();
    }
  }
  if (pidfd >= 0) close(pidfd);
  return status_;
}

RunResult RunToEnd(std::vector<std::string> argv, const std::string& out_dir,
                   std::chrono::milliseconds limit) {
  Process p(std::move(argv), out_dir);
  RunResult r;
  // The status is -1 both when the spawn failed and when the limit ran out. In the latter case the
  // output is what was written so far, and p's destructor kills the child on return.
  r.status = p.Wait(In(limit)).value_or(-1);
  r.out = p.Stdout();
  r.err = p.Stderr();
  return r;
}

std::vector<LogLine> ParseLog(const std::string& text) {
  std::vector<LogLine> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The false argument turns off exceptions, so a malformed line yields a discarded value and is
    // kept as an UNPARSED entry with its full text.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("msg")) {
      out.push_back({"UNPARSED", line});
      continue;
    }
    out.push_back({j.value("level", ""), j.value("msg", "")});
  }
  return out;
}

std::string ReadLogs(const std::string& dir) {
  // Directory iteration has no defined order; the set sorts the paths so that the concatenation is
  // repeatable.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".log") names.insert(e.path().string());
  }
  std::string all;
  for (const auto& n : names) all += ReadFile(n);
  return all;
}

bool WaitForLogLine(const std::string& dir, const std::string& msg, Deadline deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    // Everything is read again on each poll, so a line logged before the call also matches, and
    // one caught half written is seen whole on a later pass.
    for (const auto& l : ParseLog(ReadLogs(dir))) {
      if (l.msg == msg) return true;
    }
    PollPause();
  }
  return false;
}

namespace {

// Shuts a socket down when the exchange takes longer than kStartLimit, which wakes
// any blocked read or write (asio's blocking calls ignore socket timeouts).
class Watchdog {
 public:
  explicit Watchdog(int fd)
      : thread_([this, fd] {
          std::unique_lock lock(mu_);
          // wait_for returns the predicate's value, so a spurious wakeup does not end the wait,
          // and false means the time ran out with the exchange unfinished.
          if (!cv_.wait_for(lock, kStartLimit, [this] { return done_; })) {
            ::shutdown(fd, SHUT_RDWR);
          }
        }) {}
  ~Watchdog() {
    {
      // Setting the flag under the lock means the thread cannot miss the notification between
      // testing done_ and going to sleep.
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  // Declared last because members are initialized in order: the thread uses the mutex, the
  // condition variable and the flag as soon as it starts.
  std::thread thread_;
};

template <class Stream>
std::vector<Response> Exchange(Stream& stream, const std::vector<Call>& calls) {
  std::vector<Response> out;
  // Shared by all calls, since a read may take in bytes beyond the current answer that belong to
  // the next one.
  beast::flat_buffer buf;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    bhttp::request<bhttp::string_body> req;
    req.method_string(c.method);
    req.target(c.target);
    req.version(11);
    req.set(bhttp::field::host, "127.0.0.1");
    for (const auto& [k, v] : c.headers) req.set(k, v);
    req.body() = c.body;
    // prepare_payload sets the length header; a POST with an empty body thus still announces
    // Content-Length 0.
    if (!c.body.empty() || c.method == "POST") req.prepare_payload();
    Response r;
    beast::error_code ec;
    bhttp::write(stream, req, ec);
    if (!ec) {
      bhttp::response_parser<bhttp::string_body> parser;
      parser.body_limit(64u << 20);
      // An answer to HEAD may announce a length but carries no body; without skip the parser would
      // wait for one.
      if (c.method == "HEAD") parser.skip(true);
      bhttp::read(stream, buf, parser, ec);
      if (!ec) {
        const auto& res = parser.get();
        r.ok = true;
        r.status = static_cast<int>(res.result_int());
        for (const auto& f : res) {
          std::string name(f.name_string());
          for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          // When a header is repeated, the last value wins.
          r.headers[name] = std::string(f.value());
        }
        r.body = res.body();
      }
    }
    out.push_back(r);
    if (!r.ok) break;
  }
  return out;
}

}  // namespace

std::vector<Response> FetchKeepAlive(int port, const std::vector<Call>& calls, bool tls) {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  beast::error_code ec;
  sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
  if (ec) return {Response{}};
  Watchdog watchdog(sock.native_handle());
  if (!tls) return Exchange(sock, calls);
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  // The tests use self-signed certificates, which would fail verification.
  ctx.set_verify_mode(asio::ssl::verify_none);
  asio::ssl::stream<tcp::socket> stream(std::move(sock), ctx);
  stream.handshake(asio::ssl::stream_base::client, ec);
  if (ec) return {Response{}};
  auto out = Exchange(stream, calls);
  // The answers are already in out, so an error while closing the TLS session does not affect the
  // result.
  stream.shutdown(ec);
  return out;
}

Response Fetch(int port, const Call& call, bool tls) {
  auto out = FetchKeepAlive(port, {call}, tls);
  return out.empty() ? Response{} : out[0];
}

std::string RawExchange(int port, const std::string& bytes, bool close_send) {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  beast::error_code ec;
  sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
  if (ec) return {};
  Watchdog watchdog(sock.native_handle());
  asio::write(sock, asio::buffer(bytes), ec);
  if (close_send) sock.shutdown(tcp::socket::shutdown_send, ec);
  std::string out;
  char buf[4096];
  for (;;) {
    // The end of the stream arrives as an error and ends the loop. An earlier write error is
    // overwritten here, so whatever the server sent before closing is still collected.
    const std::size_t n = sock.read_some(asio::buffer(buf), ec);
    out.append(buf, n);
    if (ec) break;
  }
  return out;
}

bool MakeCertificate(const std::string& cert, const std::string& key) {
  // The -nodes option leaves the key unencrypted, so neither openssl nor the program loading it
  // needs a passphrase.
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && fs::exists(cert) && fs::exists(key);
}

}  // namespace lexora::testing
