/*
 * Checks request handling without a socket: a request is built as a Beast message, handed to the
 * server's ServeHTTP, and the answer is read back from the response object. The fixture makes a
 * server over empty resources and gives it a logger that keeps its lines in memory, so a test can
 * compare the status, headers, body and log of the same request. Tests that need a failing or odd
 * route register one on the server first. The helpers that find the client address, build route
 * keys and write error envelopes are also called directly, from tables of inputs and expected
 * results.
 */
#include <limits>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/version.h"
#include "http/envelope.h"
#include "http/server.h"

namespace lexora::http {
namespace {

// Keeps every message in memory.
class MemoryLogger final : public log::Logger {
 public:
  // The level is kept beside the text because the tests check both: a 200 is logged as info, a 503
  // as an error.
  struct Line {
    log::Level level;
    std::string text;
  };
  void Close() override {}
  bool Enabled(log::Level) const override { return true; }
  // Returns a copy made under the lock, so a test can index it while later requests append to the
  // original.
  std::vector<Line> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 protected:
  // Takes the same lock as lines(), so a reader cannot see the vector in the middle of an append.
  void Put(log::Level level, std::string text) override {
    std::lock_guard lock(mu_);
    lines_.push_back({level, std::move(text)});
  }

 private:
  std::mutex mu_;
  std::vector<Line> lines_;
};

// The order is the X-Real-Ip value, then the last item of the forwarded list, then the host part
// of the remote address, and "x.x.x.x" when none of them is usable. A value that does not parse as
// an address falls through to the next source.
TEST(GetIPTest, FirstUsableSourceWins) {
  struct Row {
    std::string real_ip, forwarded, remote, want;
  };
  // In the "garbage" row the good address earlier in the forwarded list is not tried: the last
  // item fails, so the search moves on to the remote address. An address with a zone, such as the
  // last row's, is not accepted either.
  const std::vector<Row> rows = {
      {"203.0.113.7", "10.0.0.1", "127.0.0.1:5000", "203.0.113.7"},
      {"2001:db8::1", "", "127.0.0.1:5000", "2001:db8::1"},
      {"not-an-ip", "10.0.0.1, 10.0.0.2", "127.0.0.1:5000", "10.0.0.2"},
      {" 203.0.113.7", "", "127.0.0.1:5000", "127.0.0.1"},  // X-Real-Ip is not trimmed
      {"", "10.0.0.1,  10.0.0.2  ", "127.0.0.1:5000", "10.0.0.2"},
      {"", "10.0.0.2, garbage", "127.0.0.1:5000", "127.0.0.1"},  // only the last item counts
      {"", "010.0.0.1", "127.0.0.1:5000", "127.0.0.1"},          // leading zeros are not an address
      {"", "", "[::1]:443", "::1"},
      {"", "", "127.0.0.1", "x.x.x.x"},  // no port
      {"", "", "::1:80", "x.x.x.x"},     // too many colons
      {"", "", "", "x.x.x.x"},
      {"fe80::1%eth0", "", "", "x.x.x.x"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(getIP(r.real_ip, r.forwarded, r.remote), r.want)
        << "real=" << r.real_ip << " fwd=" << r.forwarded << " remote=" << r.remote;
  }
}

// PathOf drops the scheme, host and query and decodes percent escapes; the key then joins the
// method and the path without its trailing slashes. "/a%2Fb/" therefore gives "GET:/a/b", the same
// key as a plain "/a/b", and the root path leaves just "GET:".
TEST(RouteKeyTest, PathsAndKeys) {
  struct Row {
    std::string method, target;
    std::optional<std::string> key;  // nullopt: the URI is malformed
  };
  const std::vector<Row> rows = {
      {"GET", "/ping", "GET:/ping"},
      {"GET", "/ping/", "GET:/ping"},
      {"GET", "/ping//", "GET:/ping"},
      {"GET", "/", "GET:"},
      {"POST", "/ping?x=1&y=/", "POST:/ping"},
      {"GET", "/lexora/api/v1/%76ersion", "GET:/lexora/api/v1/version"},
      {"GET", "/a%2Fb/", "GET:/a/b"},
      {"GET", "http://example.org/ping?q", "GET:/ping"},
      {"GET", "http://example.org", "GET:"},
      {"GET", "/bad%zz", std::nullopt},
      {"GET", "/bad%4", std::nullopt},
      {"GET", "ping", std::nullopt},
  };
  for (const auto& r : rows) {
    const auto path = PathOf(r.target);
    // Must be fatal: the comparison below dereferences the expected key whenever a path came back,
    // so both have to be present or absent together.
    ASSERT_EQ(path.has_value(), r.key.has_value()) << r.target;
    if (path) {
      EXPECT_EQ(RouteKey(r.method, *path), *r.key) << r.target;
    }
  }
}

// What a handler left behind, seen from two sides: status is read from the Beast response, code
// from the writer's own record. Tests compare both so that the two cannot drift apart.
struct Answer {
  int status;
  int code;
  std::string content_type;
  std::string cors;
  std::string body;
};

class RouterTest : public ::testing::Test {
 protected:
  // Empty resources are enough here because these tests analyse no text. A fatal failure in SetUp
  // makes GoogleTest skip the test body, so no test runs with a null server_.
  void SetUp() override {
    auto resources = std::make_shared<miner::Resources>();
    ASSERT_TRUE(Server::New(miner::Miner::New(resources), resources, &server_).ok());
    server_->WithLogger(log_);
  }

  // Runs one request through the whole server synchronously; when it returns, the answer is
  // complete and its access line is already in log_.
  Answer Serve(const std::string& method, const std::string& target,
               const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    BeastRequest msg;
    // Set as a string rather than a verb constant, so that a method such as lower-case "get"
    // reaches the router exactly as written.
    msg.method_string(method);
    msg.target(target);
    msg.version(11);
    // set() replaces a field of the same name, so a name given twice in headers keeps just its
    // last value.
    for (const auto& [k, v] : headers) msg.set(k, v);
    BeastResponse res;
    ResponseWriter w(&res);
    // The fixed remote address is what the access lines show as the client unless a header names
    // another one.
    server_->ServeHTTP(w, Request(msg, "127.0.0.1:40000"));
    // Beast gives an empty string for a field that is not there, so "" in a test's table stands
    // for a header that was not sent.
    return {static_cast<int>(res.result_int()), w.Code,
            std::string(res[bhttp::field::content_type]),
            std::string(res["Access-Control-Allow-Origin"]), res.body()};
  }

  // Shared with the server, which writes to it while the test reads. GoogleTest builds a new
  // fixture for each test, so line counts start from zero.
  std::shared_ptr<MemoryLogger> log_ = std::make_shared<MemoryLogger>();
  std::unique_ptr<Server> server_;
};

// Both failures report through the status and leave the output pointer untouched, which the last
// check confirms after the two calls.
TEST(ServerTest, NeedsAMiner) {
  std::unique_ptr<Server> s;
  const auto resources = std::make_shared<miner::Resources>();
  EXPECT_EQ(Server::New(nullptr, resources, &s).message(), "miner not set");
  EXPECT_EQ(Server::New(miner::Miner::New(resources), nullptr, &s).message(), "resources not set");
  EXPECT_EQ(s, nullptr);
}

TEST_F(RouterTest, RoutesByMethodAndPath) {
  const std::string kJson = "application/json; charset=utf-8";
  const std::string kText = "text/plain; charset=utf-8";
  const std::string kHtml = "text/html; charset=utf-8";
  const std::string kYaml = "application/yaml; charset=utf-8";
  const std::string kMetrics = "text/plain; version=0.0.4; charset=utf-8";
  // An empty cors means that no Access-Control-Allow-Origin header is sent: the JSON routes and
  // preflights carry "*", while the pages, the metrics and the 404 answers do not.
  struct Row {
    std::string method, target;
    int status;
    std::string content_type, cors;
    std::optional<std::string> body;  // nullopt: not compared
  };
  // HEAD is matched against the GET routes, so it finds "/ping" but not the analyse route, which
  // answers POST. OPTIONS is answered before any route lookup matters: an unknown path gets 200 as
  // well.
  const std::vector<Row> rows = {
      {"GET", "/ping", 200, kJson, "*", R"({"success":true})"},
      {"HEAD", "/ping", 200, kJson, "*", R"({"success":true})"},  // the transport drops the body
      {"POST", "/ping/", 200, kJson, "*", R"({"success":true})"},
      {"GET", "/ping//?x=1", 200, kJson, "*", R"({"success":true})"},
      {"GET", "/healthz", 200, kJson, "*", R"({"success":true})"},
      {"POST", "/healthz", 200, kJson, "*", R"({"success":true})"},
      {"HEAD", "/healthz", 200, kJson, "*", R"({"success":true})"},
      {"HEAD", "/no/such/route", 404, kText, "", "Not Found\n"},
      {"HEAD", "/lexora/api/v1/analyse", 404, kText, "", "Not Found\n"},  // a POST route
      {"PUT", "/ping", 404, kText, "", "Not Found\n"},
      {"get", "/ping", 404, kText, "", "Not Found\n"},
      {"GET", "/", 200, kHtml, "", std::nullopt},
      {"HEAD", "/", 200, kHtml, "", std::nullopt},
      {"GET", "/openapi.yaml", 200, kYaml, "", std::nullopt},
      {"GET", "/world.svg", 200, "image/svg+xml", "", std::nullopt},
      {"GET", "/metrics", 200, kMetrics, "", std::nullopt},
      {"POST", "/", 404, kText, "", "Not Found\n"},
      {"GET", "/index.html", 404, kText, "", "Not Found\n"},
      {"POST", "/lexora/api/v1/version", 404, kText, "", "Not Found\n"},
      {"OPTIONS", "/no/such/route", 200, "", "*", "OK"},
      {"OPTIONS", "/ping", 200, "", "*", "OK"},
  };
  for (const auto& r : rows) {
    const Answer a = Serve(r.method, r.target);
    EXPECT_EQ(a.status, r.status) << r.method << " " << r.target;
    EXPECT_EQ(a.code, r.status) << r.method << " " << r.target;
    EXPECT_EQ(a.content_type, r.content_type) << r.method << " " << r.target;
    EXPECT_EQ(a.cors, r.cors) << r.method << " " << r.target;
    if (r.body) {
      EXPECT_EQ(a.body, *r.body) << r.method << " " << r.target;
    }
  }
  // The table leaves out the long bodies, so these two look for a marker that shows the right
  // document was served.
  EXPECT_NE(Serve("GET", "/").body.find("<html"), std::string::npos);
  EXPECT_TRUE(Serve("GET", "/openapi.yaml").body.starts_with("openapi:"));
}

// One generated id has to appear in three places: the response header, the envelope and the end of
// the access line. Its 36 characters are 32 hex digits and 4 hyphens.
TEST_F(RouterTest, AnswersCarryTheirRequestIdInAHeaderAndTheAccessLine) {
  BeastRequest msg;
  msg.method_string("GET");
  msg.target("/lexora/api/v1/version");
  msg.version(11);
  BeastResponse res;
  ResponseWriter w(&res);
  server_->ServeHTTP(w, Request(msg, "127.0.0.1:40000"));
  // Copied into a string because the field lookup returns a view into the response.
  const std::string id(res[kRequestIdHeader]);
  ASSERT_EQ(id.size(), 36u);
  EXPECT_NE(res.body().find("\"requestId\":\"" + id + "\""), std::string::npos) << res.body();
  EXPECT_TRUE(log_->lines().back().text.ends_with(" " + id)) << log_->lines().back().text;

  // An id a client chose cannot break the header block.
  BeastResponse res2;
  ResponseWriter w2(&res2);
  // CR and LF become %0D and %0A, the two UTF-8 bytes of é become %C3%A9, and the percent sign
  // itself becomes %25 so the encoding stays unambiguous. Spaces and colons pass unchanged.
  sendData(w2, "a\r\nSet-Cookie: x=1 é%");
  EXPECT_EQ(res2[kRequestIdHeader], "a%0D%0ASet-Cookie: x=1 %C3%A9%25");
}

// "/ping" and "/ping/" count as one route, giving 2. Unknown paths share the label "unmatched", so
// the number of series does not grow with the paths clients invent.
TEST_F(RouterTest, MetricsCountRoutesAndCodes) {
  Serve("GET", "/ping");
  Serve("GET", "/ping/");
  Serve("GET", "/no/such/route");
  Serve("OPTIONS", "/x");
  // The scrape does not count itself: the four requests before it give 2 + 1 + 1 = 4 in the
  // duration histogram.
  const std::string m = Serve("GET", "/metrics").body;
  // Each expected text ends in a newline, so a value of 2 cannot match the beginning of 20.
  for (const char* line : {
           "lexora_http_requests_total{route=\"/ping\",code=\"200\"} 2\n",
           "lexora_http_requests_total{route=\"unmatched\",code=\"404\"} 1\n",
           "lexora_http_requests_total{route=\"preflight\",code=\"200\"} 1\n",
           "lexora_http_request_duration_seconds_bucket{le=\"+Inf\"} 4\n",
           "lexora_http_request_duration_seconds_count 4\n",
           "lexora_analyses_in_flight 0\n",
           "# TYPE lexora_analyse_duration_seconds histogram\n",
       }) {
    EXPECT_NE(m.find(line), std::string::npos) << line << "\nin:\n" << m;
  }
  EXPECT_NE(m.find("lexora_build_info{version=\"" + std::string(api::Version()) + "\"} 1\n"),
            std::string::npos);
}

TEST_F(RouterTest, VersionAnswersTheEnvelopeWithAFreshId) {
  const Answer a = Serve("GET", "/lexora/api/v1/version/");
  EXPECT_EQ(a.status, 200);
  // The fixed 4 and the [89ab] are the version and variant digits of a random (version 4) UUID.
  const std::regex body(R"(\{"success":true,"version":")" + std::string(api::Version()) +
                        R"(","requestId":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"\}\n)");
  EXPECT_TRUE(std::regex_match(a.body, body)) << a.body;
  // Two calls differ only if the id is made anew for each request.
  EXPECT_NE(Serve("GET", "/lexora/api/v1/version").body, a.body);
}

TEST_F(RouterTest, AccessLineAndItsLevel) {
  // Registered under the same "METHOD:path" form that RouteKey builds, without a trailing slash.
  server_->HandleFunc("GET:/boom", [](ResponseWriter& w, const Request&) {
    w.WriteHeader(503);
  });
  Serve("GET", "/ping?x=1", {{"User-Agent", "probe/1"}, {"Referer", "http://r/"},
                             {"X-Forwarded-For", "10.0.0.1, 10.0.0.2"}});
  Serve("OPTIONS", "/anything");
  Serve("GET", "/boom");
  const auto lines = log_->lines();
  // Fatal, since the checks below index three lines, one for each request in the order sent.
  ASSERT_EQ(lines.size(), 3u);
  // The client is the last forwarded item, the query is kept, and the time has three decimals. The
  // closing "-" stands where a request id would be, as a ping has none.
  EXPECT_TRUE(std::regex_match(lines[0].text,
                               std::regex(R"(10\.0\.0\.2 GET /ping\?x=1 200 \d+\.\d{3}s 'probe/1' 'http://r/' -)")))
      << lines[0].text;
  EXPECT_EQ(lines[0].level, log::Level::kInfo);
  EXPECT_TRUE(lines[1].text.starts_with("127.0.0.1 OPTIONS /anything 200 ")) << lines[1].text;
  EXPECT_TRUE(lines[2].text.starts_with("127.0.0.1 GET /boom 503 ")) << lines[2].text;
  EXPECT_EQ(lines[2].level, log::Level::kError);
}

TEST_F(RouterTest, FailingHandlerIsRecovered) {
  // Throws after it has set a header, a status of 201 and part of a body, so recovery has to
  // replace an answer already begun.
  server_->HandleFunc("POST:/fail", [](ResponseWriter& w, const Request&) {
    w.Header().set("X-Partial", "yes");
    w.WriteHeader(201);
    w.Write("half an answer");
    throw std::runtime_error("handler broke");
  });
  // An int is not a std::exception and carries no message, hence the generic "unknown failure" in
  // the log.
  server_->HandleFunc("GET:/throw-int", [](ResponseWriter&, const Request&) { throw 42; });
  for (const std::string& target : {std::string("POST /fail"), std::string("GET /throw-int")}) {
    // Splits at the first space: "POST /fail" has it at 4, giving "POST" and "/fail".
    const auto sp = target.find(' ');
    const Answer a = Serve(target.substr(0, sp), target.substr(sp + 1));
    EXPECT_EQ(a.status, 500) << target;
    EXPECT_EQ(a.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(a.cors, "*");
    // regex_match has to cover the entire body, so any remains of "half an answer" would fail it.
    EXPECT_TRUE(std::regex_match(
        a.body, std::regex(R"(\{"success":false,"version":"[^"]+","requestId":"[0-9a-f-]{36}",)"
                           R"("error":\{"code":"internal_error","message":"Internal Server Error"\}\}\n)")))
        << a.body;
  }
  const auto lines = log_->lines();
  ASSERT_EQ(lines.size(), 6u);  // failure, stack, access line; twice
  EXPECT_EQ(lines[0].text, "handler broke");
  EXPECT_EQ(lines[0].level, log::Level::kError);
  EXPECT_FALSE(lines[1].text.empty());
  // The stack text is capped at 4096 bytes.
  EXPECT_LE(lines[1].text.size(), 4096u);
  EXPECT_TRUE(lines[2].text.starts_with("127.0.0.1 POST /fail 500 ")) << lines[2].text;
  EXPECT_EQ(lines[2].level, log::Level::kError);
  EXPECT_EQ(lines[3].text, "unknown failure");
}

// JSON has no form for NaN, so sendData answers with the error envelope and status 500, keeping
// the request id it was given. The second route shows that an ordinary value such as 0.5 goes
// through the same call unchanged.
TEST_F(RouterTest, UnwritableDataAnswersInternalError) {
  server_->HandleFunc("GET:/nan", [](ResponseWriter& w, const Request&) {
    sendData(w, "req-1", api::CompareResponseData{std::numeric_limits<double>::quiet_NaN()});
  });
  server_->HandleFunc("GET:/ok", [](ResponseWriter& w, const Request&) {
    sendData(w, "req-2", api::CompareResponseData{0.5});
  });
  const Answer bad = Serve("GET", "/nan");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, R"({"success":false,"version":")" + std::string(api::Version()) +
                          R"(","requestId":"req-1","error":{"code":"internal_error","message":"Internal Server Error"}})"
                          "\n");
  const Answer ok = Serve("GET", "/ok");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"success":true,"version":")" + std::string(api::Version()) +
                         R"(","requestId":"req-2","data":{"similarity":0.5}})"
                         "\n");
}

// The code selects the status and the message. A code outside the table is echoed with status 400
// and an empty message, and an empty request id leaves the requestId key out altogether.
TEST(EnvelopeTest, ErrorTable) {
  struct Row {
    std::string code;
    int status;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"bad_request", 400, "Bad Request"},
      {"internal_error", 500, "Internal Server Error"},
      {"not_found", 404, "Not Found"},
      {"payload_too_large", 413, "Request Entity Too Large"},
      {"no_such_code", 400, ""},
  };
  for (const auto& r : rows) {
    BeastResponse res;
    ResponseWriter w(&res);
    sendError(w, "", r.code);
    EXPECT_EQ(w.Code, r.status) << r.code;
    EXPECT_EQ(res.body(), R"({"success":false,"version":")" + std::string(api::Version()) +
                              R"(","error":{"code":")" + r.code + R"(","message":")" + r.message +
                              "\"}}\n");
    EXPECT_EQ(res["Access-Control-Expose-Headers"], "*, Authorization");
  }
}

}  // namespace
}  // namespace lexora::http
