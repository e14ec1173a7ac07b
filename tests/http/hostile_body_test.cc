// Hostile request bodies get a clear answer: the whole analysis (200) or
// "bad_request" (400), never a failure of the service. The service runs with
// small fixture resources so that each row costs little; the heavy versions of
// these bodies (many MiB, timed, with the process's memory) are a script under
// bench/robust.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/service.h"

namespace lexora::testing {
namespace {

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A request body with the given content (already JSON-escaped).
std::string Doc(const std::string& content, bool html = false) {
  return R"({"title":"","isHTML":)" + std::string(html ? "true" : "false") +
         R"(,"content":")" + content + "\"}";
}

TEST(HostileBodyTest, EachGetsAClearAnswer) {
  Service service(LEXORA_FIXTURE_BINARY);
  ASSERT_TRUE(service.ready()) << service.Stderr();
  struct Row {
    std::string name, body;
    int status;  // 200: the whole analysis; 400: bad_request
  };
  const std::size_t kDeep = 200000;
  const std::vector<Row> rows = {
      // JSON
      {"array nested deep", std::string(kDeep, '['), 400},
      {"objects nested deep in content", Repeat(R"({"content":)", kDeep / 10), 400},
      {"value of an unknown key nested 5000 deep",
       R"({"x":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"content":"мир"})", 200},
      // Nesting past 10000 levels is refused, wherever it stands.
      {"value of an unknown key nested deeper than the reader follows",
       R"({"x":)" + std::string(kDeep, '[') + std::string(kDeep, ']') + R"(,"content":"мир"})", 400},
      // So is a number no double can hold, even under a key that is ignored.
      // Numbers beyond a double in an ignored key are skipped like any value.
      {"number of many digits", R"({"content":"a","x":)" + std::string(100000, '9') + "}", 200},
      {"number beyond double", R"({"content":"a","x":1e999999})", 200},
      {"long number a double can hold", R"({"content":"a","x":0.)" + std::string(100000, '1') + "}",
       200},
      {"number for content", R"({"content":12})", 400},
      {"string for isHTML", R"({"content":"a","isHTML":"true"})", 400},
      {"object for title", R"({"content":"a","title":{}})", 400},
      {"null fields", R"({"content":null,"title":null,"isHTML":null})", 200},
      {"duplicate keys",
       R"({"content":"слово",)" + Repeat(R"("content":"мир","Content":"мир",)", 5000) + "\"title\":\"т\"}",
       200},
      {"a duplicate of another case with a wrong type", R"({"content":"мир","CONTENT":5})", 400},
      {"invalid UTF-8 in a string", Doc("\xff\xfe\xc0\x80\xed\xa0\x80 текст"), 200},
      // An escape of half a surrogate pair reads as U+FFFD.
      {"lone surrogate escape", Doc(R"(\ud800 текст)"), 200},
      {"surrogate pair escape", Doc(R"(\ud83d\ude00 текст)"), 200},
      {"NUL escapes", Doc(Repeat(R"(\u0000)", 10000)), 200},
      {"truncated", R"({"content":"текст)", 400},
      {"trailing garbage after the object", R"({"content":"мир"} }}}[[[)", 200},
      // HTML
      {"elements nested deep", Doc(Repeat("<div>", kDeep / 5) + "мир", true), 200},
      {"endless attributes", Doc("<p " + Repeat("a=1 ", kDeep / 4) + ">мир</p>", true), 200},
      {"unclosed attribute value", Doc(R"(<p title=\")" + Repeat("а", kDeep), true), 200},
      {"entities", Doc(Repeat("&amp;&#1078;&nbsp;&#99999999999;&bogus;", kDeep / 32), true), 200},
      {"unclosed comment", Doc("<!--" + Repeat("а", kDeep), true), 200},
      {"only less-than signs", Doc(std::string(kDeep, '<'), true), 200},
      // Texts
      {"one letter repeated", Doc(Repeat("а", kDeep)), 200},
      {"one word repeated", Doc(Repeat("москва ", kDeep / 7)), 200},
      {"only punctuation", Doc(Repeat("!?.,;:-()«»…", kDeep / 16)), 200},
      {"only combining marks", Doc(Repeat("\u0301", kDeep / 2)), 200},
      {"one hyphenated word", Doc("ок" + Repeat("-ок", kDeep / 5)), 200},
      {"emoji", Doc(Repeat("😀", kDeep / 4)), 200},
  };
  for (const Row& row : rows) {
    const Response r = service.Post(kAnalyse, row.body);
    ASSERT_TRUE(r.ok) << row.name << ": no answer";
    EXPECT_EQ(r.status, row.status) << row.name << ": " << r.body.substr(0, 300);
    const auto body = Body(r);
    ASSERT_TRUE(body.is_object()) << row.name << ": " << r.body.substr(0, 300);
    if (row.status == 200) {
      EXPECT_EQ(body["data"].size(), 11u) << row.name << ": " << r.body.substr(0, 300);
    } else {
      EXPECT_EQ(body["error"]["code"], "bad_request") << row.name;
    }
  }
  // Still serving.
  EXPECT_EQ(Fetch(service.port(), {"GET", "/ping"}).status, 200);
}

}  // namespace
}  // namespace lexora::testing
