// The real binary on a loopback port, spoken to over HTTP and HTTPS.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/code_points.h"
#include "tests/http/testing.h"

namespace lexora::testing {
namespace {

using std::chrono::seconds;

// One running process of the real binary. The constructor reports no failure itself, so a test has
// to check ready() before it sends anything. The logs go to the given directory and are read after
// Stop(), when the process has ended and written its last line.
class Service {
 public:
  // extra is appended after the common flags; the TLS tests pass the certificate options this way.
  explicit Service(const TempDir& dir, std::vector<std::string> extra = {})
      : port_(FreePort()), dir_(dir) {
    // The flags are spelled in different ways on purpose of coverage: one dash or two, the value
    // as the next argument or joined with "=". The binary has to accept them all to come up on the
    // right port.
    std::vector<std::string> argv = {LEXORA_BINARY, "--host", "127.0.0.1", "-port",
                                     std::to_string(port_), "--log-dir=" + dir.path(),
                                     "-disable-stderr-log"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    proc_ = std::make_unique<Process>(argv, dir.path());
    ready_ = WaitForPort(port_, In(kStartLimit));
  }
  // Stops the service; its exit status.
  int Stop() {
    // Returns the exit status after SIGTERM, or -1 when none arrived within the limit. Tests
    // expect 0, so a hang and a bad exit both fail.
    proc_->Signal(SIGTERM);
    return proc_->Wait(In(kStartLimit)).value_or(-1);
  }
  int port() const { return port_; }
  bool ready() const { return ready_; }
  Process& proc() { return *proc_; }

 private:
  int port_;
  const TempDir& dir_;
  std::unique_ptr<Process> proc_;
  bool ready_ = false;
};

const std::string kJson = "application/json; charset=utf-8";

// All seven requests share one connection, so each answer also shows that the one before it was
// framed correctly. Answers are matched to requests by position.
TEST(ServerBinaryTest, ServesRoutesOverKeptAliveHttp) {
  TempDir dir;
  Service s(dir);
  ASSERT_TRUE(s.ready()) << s.proc().Stderr();
  const auto answers = FetchKeepAlive(
      s.port(), {{"GET", "/ping"},
                 {"POST", "/healthz/", "ignored body"},
                 {"GET", "/lexora/api/v1/version"},
                 {"OPTIONS", "/whatever"},
                 {"GET", "/nope"},
                 {"HEAD", "/ping"},
                 {"GET", "/ping?x=1", "", {{"X-Forwarded-For", "10.0.0.1, 10.0.0.2"}, {"User-Agent", "t/1"}}}});
  // Fatal, because the checks below index up to answers[6].
  ASSERT_EQ(answers.size(), 7u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].body, R"({"success":true})");
  EXPECT_EQ(answers[0].headers.at("content-type"), kJson);
  EXPECT_EQ(answers[0].headers.at("access-control-expose-headers"), "*, Authorization");
  EXPECT_EQ(answers[1].body, R"({"success":true})");
  // The version is three dotted numbers, a slash and twelve digits; the body ends with a newline,
  // unlike the ping answer.
  EXPECT_TRUE(std::regex_match(answers[2].body,
                               std::regex(R"(\{"success":true,"version":"\d+\.\d+\.\d+/\d{12}","requestId":"[0-9a-f-]{36}"\}\n)")))
      << answers[2].body;
  EXPECT_EQ(answers[3].status, 200);
  EXPECT_EQ(answers[3].body, "OK");
  EXPECT_EQ(answers[3].headers.count("content-type"), 0u);
  EXPECT_EQ(answers[4].status, 404);
  EXPECT_EQ(answers[4].body, "Not Found\n");
  EXPECT_EQ(answers[5].status, 200);  // HEAD: the GET route's headers, no body
  EXPECT_EQ(answers[5].body, "");
  // The length of {"success":true}, which is 16 bytes, is still declared although HEAD sends no
  // body.
  EXPECT_EQ(answers[5].headers.at("content-length"), "16");
  EXPECT_EQ(answers[6].status, 200);
  // The process is stopped before the logs are read, so that the access lines of every request
  // above are in the files.
  EXPECT_EQ(s.Stop(), 0);
  const std::string logs = ReadLogs(dir.path());
  EXPECT_NE(logs.find("10.0.0.2 GET /ping?x=1 200 "), std::string::npos) << logs;
  EXPECT_NE(logs.find("127.0.0.1 OPTIONS /whatever 200 "), std::string::npos) << logs;
}

// The metrics request comes last on the shared connection, so it reports on the four requests
// before it.
TEST(ServerBinaryTest, ServesThePageMetricsAndRequestIds) {
  TempDir dir;
  Service s(dir);
  ASSERT_TRUE(s.ready()) << s.proc().Stderr();
  const auto answers = FetchKeepAlive(
      s.port(), {{"GET", "/"},
                 {"HEAD", "/openapi.yaml"},
                 {"POST", "/lexora/api/v1/analyse", R"({"content":"Мэр Москвы","requestId":"doc-7"})"},
                 {"POST", "/lexora/api/v1/compare", "{"},
                 {"GET", "/metrics"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].headers.at("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(answers[0].body.find("<title>Lexora</title>"), std::string::npos);
  EXPECT_EQ(answers[1].status, 200);
  EXPECT_EQ(answers[1].body, "");
  // For HEAD the length is the only sign that the real document stands behind the empty body.
  EXPECT_GT(std::stoul(answers[1].headers.at("content-length")), 1000u);
  // An id sent in the request body is used as the answer's id.
  EXPECT_EQ(answers[2].headers.at("x-request-id"), "doc-7");
  EXPECT_EQ(answers[3].status, 400);
  // The body "{" cannot be parsed, so no id can be taken from it and the service makes one. The
  // same id has to show in the header, in the error envelope and, further down, in the access
  // line.
  const std::string bad_id = answers[3].headers.at("x-request-id");
  EXPECT_EQ(bad_id.size(), 36u);
  EXPECT_NE(answers[3].body.find(bad_id), std::string::npos);

  const std::string& metrics = answers[4].body;
  EXPECT_NE(metrics.find("lexora_http_requests_total{route=\"/lexora/api/v1/analyse\",code=\"200\"} 1\n"),
            std::string::npos) << metrics;
  // Only the analyse request counts as a document; the failed compare adds nothing.
  EXPECT_NE(metrics.find("lexora_analysed_documents_total 1\n"), std::string::npos) << metrics;
  // The exposition passes the Prometheus project's own checker.
  std::FILE* out = std::fopen(dir.File("metrics.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fwrite(metrics.data(), 1, metrics.size(), out);
  // Closing flushes the buffered text, which has to be on disk before the checker opens the file.
  std::fclose(out);
  // promtool reads the metrics from standard input, so a shell is needed for the redirection.
  const RunResult check = RunToEnd({"/bin/sh", "-c", "promtool check metrics < " + dir.File("metrics.txt")},
                                   dir.path());
  EXPECT_EQ(check.status, 0) << "promtool (Debian package prometheus, installed by scripts/deps.sh): "
                             << check.out << check.err;

  EXPECT_EQ(s.Stop(), 0);
  const std::string logs = ReadLogs(dir.path());
  EXPECT_NE(logs.find("POST /lexora/api/v1/analyse 200 "), std::string::npos) << logs;
  // The two empty quoted fields are the User-Agent and Referer, which this request did not send;
  // the request id follows them.
  EXPECT_NE(logs.find("'' '' doc-7"), std::string::npos) << logs;
  EXPECT_NE(logs.find("'' '' " + bad_id), std::string::npos) << logs;
}

// Code points [start, end) of UTF-8 text.
TEST(ServerBinaryTest, AnswersMentionsWhenAskedFor) {
  // Mentions are positions in the title or the content, counted in code points with the end
  // excluded. The test checks that names and mentions agree, that each position cuts out its own
  // text, and that the order is stable.
  TempDir dir;
  Service s(dir);
  ASSERT_TRUE(s.ready()) << s.proc().Stderr();
  // The emoji tells the units apart: the word after it starts at code point 2, but at byte 5 in
  // UTF-8 and at unit 3 in UTF-16.
  const std::string title = "😀 Путин в Париже";
  const std::string content =
      "Президент России Владимир Путин встретился в Париже с президентом Франции Эммануэлем "
      "Макроном. Стороны обсудили сотрудничество «Газпрома» с европейскими компаниями.";
  nlohmann::json request = {{"title", title}, {"content", content}, {"mentions", true}};
  const auto answers = FetchKeepAlive(
      s.port(), {{"POST", "/lexora/api/v1/analyse", request.dump()},
                 {"POST", "/lexora/api/v1/analyse", R"({"content":"Путин в Париже"})"}});
  ASSERT_EQ(answers.size(), 2u);
  const auto data = nlohmann::json::parse(answers[0].body)["data"];
  ASSERT_TRUE(data.contains("mentions")) << answers[0].body;
  std::size_t listed = 0;
  // Pairs each list of the answer with the type its mentions have to carry. A name found under
  // another type does not count.
  for (const auto& [list, type] : {std::pair{"people", "person"}, {"brand", "org"},
                                   {"countries", "country"}, {"geo", "place"}}) {
    for (const auto& item : data[list]) {
      // Some lists hold plain strings and others objects with a "name", so both shapes are read.
      const std::string name = item.is_string() ? item.get<std::string>() : item["name"].get<std::string>();
      ++listed;
      bool found = false;
      for (const auto& m : data["mentions"]) found |= m["name"] == name && m["type"] == type;
      EXPECT_TRUE(found) << name << " has no mention in " << data["mentions"].dump();
    }
  }
  // Without a lower bound the loop above would also pass on empty lists.
  EXPECT_GE(listed, 5u);
  // Starts have to be in non-decreasing order within a field. When the field changes from title to
  // content the comparison is skipped, since positions begin again from 0.
  std::size_t last_start = 0;
  std::string last_field = "title";
  for (const auto& m : data["mentions"]) {
    const std::string& field = m["field"] == "title" ? title : content;
    EXPECT_EQ(CutCodePoints(field, m["start"], m["end"]), m["text"]) << m.dump();
    if (m["field"] == last_field) {
      EXPECT_GE(m["start"].get<std::size_t>(), last_start) << m.dump();
    }
    last_field = m["field"];
    last_start = m["start"];
  }
  EXPECT_EQ(data["mentions"][0]["text"], "Путин");
  EXPECT_EQ(data["mentions"][0]["start"], 2);
  // Without the flag in the request the key is left out altogether, not sent as an empty list.
  EXPECT_EQ(answers[1].body.find("mentions"), std::string::npos) << answers[1].body;
  EXPECT_EQ(s.Stop(), 0);
}

TEST(ServerBinaryTest, ServesHttpsWhenCertAndKeyAreBothGiven) {
  TempDir dir;
  const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
  // The certificate is made with the openssl command, so a machine without it skips the test
  // instead of failing it.
  if (!MakeCertificate(cert, key)) GTEST_SKIP() << "openssl command not available";
  {
    Service s(dir, {"-ssl-cert", cert, "-ssl-key", key});
    ASSERT_TRUE(s.ready());
    const auto answers = FetchKeepAlive(s.port(), {{"GET", "/ping"}, {"GET", "/lexora/api/v1/version"}}, true);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].body, R"({"success":true})");
    EXPECT_EQ(answers[1].status, 200);
    // The failed handshake may cost this one client its answer but not the service, which the next
    // request over TLS confirms.
    EXPECT_FALSE(Fetch(s.port(), {"GET", "/ping"}, false).ok);  // plain HTTP on the TLS port
    EXPECT_TRUE(Fetch(s.port(), {"GET", "/ping"}, true).ok);     // still serving
    EXPECT_EQ(s.Stop(), 0);
  }
  {
    Service s(dir, {"-ssl-cert", cert});  // the key alone is missing: plain HTTP
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(Fetch(s.port(), {"GET", "/ping"}).status, 200);
    EXPECT_EQ(s.Stop(), 0);
  }
}

TEST(ServerBinaryTest, BadInputGetsAClearAnswer) {
  TempDir dir;
  Service s(dir);
  ASSERT_TRUE(s.ready());
  struct Row {
    std::string name, bytes, want_prefix;
    bool close_send = false;  // the client shuts its side after the bytes
  };
  // Framed so that a server reading the body the wrong way sees a second request.
  const std::string smuggled = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";
  // Ends after the Host line, so each row adds its own framing headers and the blank line itself.
  const std::string post = "POST /ping HTTP/1.1\r\nHost: x\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  // A chunk size is written in hex: the hidden request is 31 bytes long, so this is "1f".
  const std::string hex = [&] {
    char b[16];
    std::snprintf(b, sizeof b, "%zx", smuggled.size());
    return std::string(b);
  }();
  // The body limit is 32 MiB, or 33554432 bytes. 33554433 and the chunk size 2000001 in hex are
  // the same number, one byte over. The declared case sends no body at all, so it has to be
  // refused from the header alone. In "chunked then Content-Length" the extra 5 are the bytes of
  // the closing "0" chunk: a reader going by length would take everything as one body, while one
  // going by chunks would find a second request behind it.
  const std::vector<Row> rows = {
      {"malformed request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"bad escape in the path", "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"header over 1 MiB",
       "GET /ping HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1100000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"declared body over the limit",
       "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 33554433\r\n\r\n",
       "HTTP/1.1 413 "},
      {"chunked body over the limit",
       "POST /ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2000001\r\n" +
           std::string(0x2000001, 'x') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413 "},
      {"HTTP/1.0 without keep-alive", "GET /ping HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
      // Broken chunked framing.
      {"chunk size not hex", chunked + "zz\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"chunk data without its CRLF", chunked + "3\r\nabcX0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"chunk extension garbage", chunked + "3;\x01\"=\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"last chunk cut short by the client's close", chunked + "5\r\nab", "HTTP/1.1 400 Bad Request",
       true},
      {"request head cut short by the client's close", post + "Content-Le",
       "HTTP/1.1 400 Bad Request", true},
      // Transfer codings: chunked must be the last one, and the only one read.
      {"gzip alone", post + "Transfer-Encoding: gzip\r\n\r\n" + smuggled, "HTTP/1.1 400 Bad Request"},
      {"chunked before gzip", post + "Transfer-Encoding: chunked, gzip\r\n\r\n" + smuggled,
       "HTTP/1.1 400 Bad Request"},
      {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n\r\n" + smuggled,
       "HTTP/1.1 400 Bad Request"},
      {"gzip then chunked",
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + hex + "\r\n" + smuggled + "\r\n0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented"},
      {"gzip and chunked in two fields",
       post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented"},
      {"chunked in HTTP/1.0",
       "POST /ping HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
       "HTTP/1.1 400 Bad Request"},
      // Both framings: never read one way or the other.
      {"Content-Length then chunked",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
       "HTTP/1.1 400 Bad Request"},
      {"chunked then Content-Length",
       post + "Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(smuggled.size() + 5) +
           "\r\n\r\n0\r\n\r\n" + smuggled,
       "HTTP/1.1 400 Bad Request"},
      {"gzip with Content-Length",
       post + "Transfer-Encoding: gzip\r\nContent-Length: " + std::to_string(smuggled.size()) +
           "\r\n\r\n" + smuggled,
       "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& r : rows) {
    // close_send is false unless a row sets it; the two cut-short rows need it, because otherwise
    // the service would go on waiting for the remaining bytes.
    const std::string answer = RawExchange(s.port(), r.bytes, r.close_send);
    EXPECT_TRUE(answer.starts_with(r.want_prefix)) << r.name << ": " << answer.substr(0, 200);
    // One answer, and the connection closed after it: nothing more is read
    // from it, least of all a request hidden in a body.
    EXPECT_EQ(answer.find("HTTP/1.", 1), std::string::npos) << r.name << ": " << answer;
    // The size refusals also carry the JSON error envelope, not just the status line.
    if (r.want_prefix.find("413") != std::string::npos) {
      EXPECT_NE(answer.find(R"("error":{"code":"payload_too_large","message":"Request Entity Too Large"}})"),
                std::string::npos)
          << answer;
    }
  }
  // A body just under the limit is read and answered.
  const Response big = Fetch(s.port(), {"POST", "/ping", std::string((32u << 20) - 1, 'b')});
  // This body is 33554431 bytes, one below 32 MiB, so together with the rows above it brackets the
  // limit from both sides.
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(Fetch(s.port(), {"GET", "/ping"}).status, 200);
  EXPECT_EQ(s.Stop(), 0);
}

TEST(ServerBinaryTest, SlowAndVanishedClientsDoNotHoldOthersUp) {
  TempDir dir;
  Service s(dir);
  ASSERT_TRUE(s.ready());
  // Connections that stall in the middle of a request, or go away.
  const int stalled = ConnectLoopback(s.port());
  ASSERT_GE(stalled, 0);
  // Declares 100 bytes and sends 9, so the service is left waiting for 91 that never come. The
  // size passed to write leaves out the string's terminating NUL.
  const char partial[] = "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly part";
  ASSERT_GT(write(stalled, partial, sizeof partial - 1), 0);
  // These clients close before even the request line is complete.
  for (int i = 0; i < 20; ++i) {  // gone mid-request
    const int fd = ConnectLoopback(s.port());
    ASSERT_GE(fd, 0);
    ASSERT_GT(write(fd, "GET /pi", 7), 0);
    close(fd);
  }
  // Ten ordinary requests have to succeed while the stalled connection is still open.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Fetch(s.port(), {"GET", "/ping"}).status, 200);
  // Shutdown does not wait for the stalled request beyond its grace.
  EXPECT_EQ(s.Stop(), 0);
  // Closed only after Stop(), so that the shutdown really meets a connection with an unfinished
  // request.
  close(stalled);
}

}  // namespace
}  // namespace lexora::testing
