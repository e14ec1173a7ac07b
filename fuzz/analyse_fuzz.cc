// Fuzz target of the whole analyse path, in process: the request body goes
// through the server's router and handler (JSON reading, HTML extraction, the
// miner with its four workers, the answer's JSON) over the small fixture
// resources of tests/http/fixture_data.h. The first byte is a control byte:
//   bit 0 clear: the rest is the request body as it stands;
//   bit 0 set:   the rest is "title\0content" (no NUL: all content), sent as
//                a well-formed request, with isHTML from bit 1; bit 2 analyses
//                it twice and the answers must be the same.
// Checks: the status is 200 or 400 (400 only for a body that is no request),
// the answer is well-formed JSON with the envelope and, on success, a sound
// data object: a count that is not negative, a reading time of at least one
// minute with minutes below 60, weights between 0 and 1, lists of strings.
// Build and run: bash scripts/fuzz.sh analyse [seconds].

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/json_writer.h"
#include "http/request.h"
#include "http/server.h"
#include "miner/miner.h"
#include "tests/http/fixture_loaders.h"
#include "text/utf8.h"

namespace {

namespace http = lexora::http;
using Json = nlohmann::json;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

http::Server& TheServer() {
  static const std::unique_ptr<http::Server> server = [] {
    auto resources = std::make_shared<lexora::miner::Resources>();
    for (const auto& load : lexora::testing::fixture::FixtureLoaders()) {
      Check(load(*resources).ok(), "a fixture resource does not load");
    }
    std::unique_ptr<http::Server> s;
    Check(http::Server::New(lexora::miner::Miner::New(resources), resources, &s).ok(), "no server");
    return s;
  }();
  return *server;
}

struct Answer {
  int status;
  std::string body;
};

Answer Post(std::string body) {
  http::BeastRequest msg;
  msg.method(http::bhttp::verb::post);
  msg.target("/lexora/api/v1/analyse");
  msg.version(11);
  msg.set(http::bhttp::field::content_type, "application/json");
  msg.body() = std::move(body);
  msg.prepare_payload();
  http::BeastResponse res;
  http::ResponseWriter w(&res);
  TheServer().ServeHTTP(w, http::Request(msg, "127.0.0.1:40000"));
  return {static_cast<int>(res.result_int()), res.body()};
}

bool IsStringList(const Json& v) {
  if (!v.is_array()) return false;
  for (const Json& s : v) {
    if (!s.is_string()) return false;
  }
  return true;
}

bool IsWeight(const Json& v) {
  return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 1 + 1e-9;
}

void CheckAnswer(const Answer& a) {
  Check(a.status == 200 || a.status == 400, "status is neither 200 nor 400");
  Check(lexora::text::IsValidUtf8(a.body), "the answer is not valid UTF-8");
  // Not const: a missing key then reads as null instead of asserting.
  Json j = Json::parse(a.body, nullptr, /*allow_exceptions=*/false);
  Check(j.is_object(), "the answer is no JSON object");
  Check(j.contains("success") && j["success"] == (a.status == 200), "success does not match");
  Check(j.contains("version") && j["version"].is_string(), "no version");
  Check(j.contains("requestId") && j["requestId"].is_string(), "no requestId");
  if (a.status != 200) {
    Check(j.contains("error") && j["error"]["code"] == "bad_request", "no bad_request error");
    return;
  }
  Check(j.contains("data") && j["data"].is_object(), "no data");
  Json& d = j["data"];
  Check(d["tokens"].is_number_integer() && d["tokens"].get<std::int64_t>() >= 0, "tokens");
  Json& rt = d["readingTime"];
  Check(rt["hours"].is_number_integer() && rt["minutes"].is_number_integer(), "reading time");
  const std::int64_t hours = rt["hours"].get<std::int64_t>();
  const std::int64_t minutes = rt["minutes"].get<std::int64_t>();
  Check(hours >= 0 && minutes >= 0 && minutes < 60 && hours * 60 + minutes >= 1,
        "reading time out of range");
  // At most one word per token, the three separators included.
  const std::int64_t tokens = d["tokens"].get<std::int64_t>();
  Check(hours * 60 + minutes <= std::max<std::int64_t>(1, (tokens + 3 + 119) / 120),
        "reading time longer than the words allow");
  Check(d["slang"].is_boolean() && d["language"].is_string(), "slang or language");
  Check(IsWeight(d["sign"]), "sign out of range");
  Check(d["categories"].is_array(), "categories");
  for (Json& c : d["categories"]) {
    Check(c["name"].is_string() && IsWeight(c["weight"]), "a category");
  }
  for (const char* key : {"keywords", "people", "brand", "countries"}) {
    Check(IsStringList(d[key]), "a list of strings");
  }
  Check(d["geo"].is_array(), "geo");
  for (Json& p : d["geo"]) Check(p["name"].is_string(), "a place");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((control & 1) == 0) {
    CheckAnswer(Post(std::string(rest)));
    return 0;
  }
  const std::size_t nul = rest.find('\0');
  const std::string_view title = nul == std::string_view::npos ? "" : rest.substr(0, nul);
  const std::string_view content = nul == std::string_view::npos ? rest : rest.substr(nul + 1);
  lexora::api::JsonWriter w;
  w.BeginObject()
      .Key("requestId")
      .String("fuzz")
      .Key("title")
      .String(title)
      .Key("content")
      .String(content)
      .Key("isHTML")
      .Bool((control & 2) != 0)
      .EndObject();
  const std::string body = w.Take();
  const Answer a = Post(body);
  Check(a.status == 200, "a well-formed request was refused");
  CheckAnswer(a);
  if ((control & 4) != 0) Check(Post(body).body == a.body, "the same request, another answer");
  return 0;
}
