#ifndef LEXORA_TESTS_HTTP_TESTING_H_
#define LEXORA_TESTS_HTTP_TESTING_H_

// Helpers for tests that run the real binary: a temporary directory, a child
// process with its output in files, a free loopback port, and small HTTP(S)
// clients. Every wait is bounded by a deadline; nothing sleeps for ordering.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lexora::testing {

using Deadline = std::chrono::steady_clock::time_point;

// How long a test waits for the service to come up or to end: generous,
// since the service loads every resource first and sanitizer builds are slow.
inline constexpr std::chrono::seconds kStartLimit{120};

inline Deadline In(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::set<std::string> Files() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// A loopback port that was free a moment ago, below the range the system
// gives to outgoing connections.
int FreePort();

// A socket connected to 127.0.0.1:port, -1 when the connection fails; the
// caller closes it.
int ConnectLoopback(int port);

// True once something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, Deadline deadline);

// A child process whose standard output and error go to files.
class Process {
 public:
  // `argv[0]` is the executable.
  Process(std::vector<std::string> argv, const std::string& out_dir);
  ~Process();  // kills the child if it still runs
  pid_t pid() const { return pid_; }
  void Signal(int sig) const;
  // The exit status (or 128 + signal), nullopt if still running at the deadline.
  std::optional<int> Wait(Deadline deadline);
  std::string Stdout() const { return ReadFile(out_); }
  std::string Stderr() const { return ReadFile(err_); }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_, err_;
};

// Runs to the end; the exit status, standard output and standard error.
struct RunResult {
  int status = -1;
  std::string out, err;
};
RunResult RunToEnd(std::vector<std::string> argv, const std::string& out_dir,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

// The (level, msg) pairs of the JSON log lines in `text`, in order.
struct LogLine {
  std::string level, msg;
  bool operator==(const LogLine&) const = default;
};
inline void PrintTo(const LogLine& l, std::ostream* os) { *os << l.level << " " << l.msg; }
std::vector<LogLine> ParseLog(const std::string& text);
// All *.log files of a directory, concatenated in name order.
std::string ReadLogs(const std::string& dir);
// Waits until the log files of `dir` hold a line whose msg is `msg`.
bool WaitForLogLine(const std::string& dir, const std::string& msg, Deadline deadline);

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  bool ok = false;  // a whole answer was read
};

struct Call {
  Call(std::string m, std::string t, std::string b = {},
       std::vector<std::pair<std::string, std::string>> h = {})
      : method(std::move(m)), target(std::move(t)), body(std::move(b)), headers(std::move(h)) {}
  std::string method = "GET";
  std::string target = "/";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// One request on a new connection (HTTP/1.1, TLS when `tls`).
Response Fetch(int port, const Call& call, bool tls = false);
// Several requests on one kept-alive connection.
std::vector<Response> FetchKeepAlive(int port, const std::vector<Call>& calls, bool tls = false);
// Writes raw bytes, returns everything read until the server closes (or until
// kStartLimit has passed).
// With `close_send` the client then shuts its sending side (the server reads
// the end of the stream) and goes on reading.
std::string RawExchange(int port, const std::string& bytes, bool close_send = false);

// A self-signed certificate and key for 127.0.0.1 made with the openssl
// command; false when it is not available.
bool MakeCertificate(const std::string& cert, const std::string& key);

}  // namespace lexora::testing

#endif  // LEXORA_TESTS_HTTP_TESTING_H_
