// The compare route of the real binary, over HTTP on a loopback port.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/service.h"

namespace lexora::testing {
namespace {

using Json = nlohmann::ordered_json;

// gtest calls SetUpTestSuite once before the first test here, so the tests share one service and
// none should depend on what another has sent.
class CompareTest : public SharedServiceTest {
 protected:
  static void SetUpTestSuite() { StartService(LEXORA_BINARY); }

  // The similarity of a successful answer; fails the test otherwise.
  static double Similarity(const Json& request) {
    const Response r = service_->Post(kComparePath, request.dump());
    // ASSERT macros return void and cannot be used in a function that returns a double, so
    // failures are recorded with EXPECT and the code goes on.
    EXPECT_EQ(r.status, 200) << r.body;
    const Json body = Body(r);
    EXPECT_TRUE(body.is_object()) << r.body;
    // -1 lies outside the 0 to 1 range, so it cannot pass for a real similarity in the callers'
    // comparisons.
    if (!body.is_object() || !body.contains("data")) return -1;
    return body["data"]["similarity"].get<double>();
  }
};

// One request and its expected similarity; the name only labels a failure.
struct SimilarityRow {
  std::string name;
  Json request;
  double want;
};

TEST_F(CompareTest, KnownSimilarities) {
  // Two empty texts are equal and score 1, while one empty text against a word scores 0. A missing
  // key counts as an empty text, and a null body as an object without keys. With isHTML set, a
  // text holding nothing but tags is empty too, hence 0 for the lone image against "кошка".
  const std::vector<SimilarityRow> rows = {
      {"identical", {{"text1", "Кошка спит на окне."}, {"text2", "Кошка спит на окне."}}, 1},
      {"both empty", {{"text1", ""}, {"text2", ""}}, 1},
      {"both missing", Json::object(), 1},
      {"body null", nullptr, 1},
      {"empty against letters", {{"text1", ""}, {"text2", "кошка"}}, 0},
      {"letters against empty", {{"text1", "кошка"}, {"text2", ""}}, 0},
      {"keys in any case", {{"TEXT1", "кошка"}, {"Text2", "кошка"}, {"ISHTML", false}}, 1},
      {"html markup dropped",
       {{"text1", "<b>кошка</b> и <i>собака</i>"}, {"text2", "кошка и собака"}, {"isHTML", true}},
       1},
      {"html script dropped",
       {{"text1", "<script>var собака = 1;</script>кошка"}, {"text2", "кошка"}, {"isHTML", true}},
       1},
      {"html empty against text",
       {{"text1", "<div><img src=x></div>"}, {"text2", "кошка"}, {"isHTML", true}},
       0},
  };
  for (const SimilarityRow& row : rows) {
    EXPECT_DOUBLE_EQ(Similarity(row.request), row.want) << row.name << ": " << row.request.dump();
  }
}

// Valid JSON that a strict reader refuses is read: a lone surrogate escape
// as U+FFFD, an ignored key whatever its number.
TEST_F(CompareTest, LenientBodies) {
  // Bodies are written out by hand because a Json value could not hold a lone surrogate or
  // 1e999999 to dump. In the raw literals the escapes reach the service as backslash sequences, to
  // be decoded there.
  const struct {
    std::string body;
    double want;
  } rows[] = {
      {R"({"text1":"кошка \ud83d","text2":"кошка \ufffd"})", 1},
      {R"({"text1":"\udc00кошка","text2":"\ud800кошка"})", 1},
      {R"({"n":1e999999,"text1":"кошка","text2":"кошка","m":[-1e400]})", 1},
      {R"({"n":1e999999,"text1":"кошка","text2":""})", 0},
  };
  for (const auto& row : rows) {
    const Response r = service_->Post(kComparePath, row.body);
    // Stops at the first refused body, as there would be no similarity to read from it.
    ASSERT_EQ(r.status, 200) << row.body << "\n" << r.body;
    EXPECT_EQ(Body(r)["data"]["similarity"], row.want) << row.body;
  }
}

TEST_F(CompareTest, RawStringsKeepTheirMarkup) {
  const std::string marked = "<p class=\"lead\"><b>кошка</b> спит</p>";
  const std::string plain = "кошка спит";
  // The same pair is sent twice with only the flag changed. As raw text the tags count as a
  // difference, but the shared words keep the score above 0; as HTML both sides reduce to "кошка
  // спит" and score 1.
  const double raw = Similarity({{"text1", marked}, {"text2", plain}, {"isHTML", false}});
  const double html = Similarity({{"text1", marked}, {"text2", plain}, {"isHTML", true}});
  EXPECT_LT(raw, html);
  EXPECT_GT(raw, 0);
  EXPECT_DOUBLE_EQ(html, 1);
  // Without the flag markup is text: the same markup on both sides matches.
  EXPECT_DOUBLE_EQ(Similarity({{"text1", marked}, {"text2", marked}}), 1);
}

TEST_F(CompareTest, SimilarityIsSymmetricAndBetweenZeroAndOne) {
  // The sentences share some words but not all, so the score must lie strictly between the bounds.
  const std::string a = "Москва — столица России, крупнейший город страны.";
  const std::string b = "Санкт-Петербург — второй по величине город России.";
  const double ab = Similarity({{"text1", a}, {"text2", b}});
  const double ba = Similarity({{"text1", b}, {"text2", a}});
  EXPECT_GT(ab, 0);
  EXPECT_LT(ab, 1);
  EXPECT_DOUBLE_EQ(ab, ba);
}

TEST_F(CompareTest, RequestIds) {
  // A given id comes back unchanged, whatever its form.
  for (const std::string id : {"req-1", "B7F5C0DE-0000-4000-8000-000000000000", "<x> & \"y\""}) {
    // The body is built with Json so that the quotes in the last id are escaped on the way out;
    // Body undoes the escaping in the answer before the comparison.
    const Response r =
        service_->Post(kComparePath, Json{{"requestId", id}, {"text1", "a"}, {"text2", "a"}}.dump());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Body(r)["requestId"], id) << r.body;
  }
  // A missing or empty one gets a fresh version-4 id, a new one each time.
  std::vector<std::string> fresh;
  // The first and third bodies are identical, so their ids differ only if the id is not derived
  // from the request. The second has an empty id and no text2, which is still a valid request.
  for (const std::string body : {R"({"text1":"a","text2":"b"})", R"({"requestId":"","text1":"a"})",
                                 R"({"text1":"a","text2":"b"})"}) {
    const Response r = service_->Post(kComparePath, body);
    EXPECT_EQ(r.status, 200) << body;
    const Json j = Body(r);
    // Indexing a const Json that is not an object by key is an error, so the test must end before
    // that.
    ASSERT_TRUE(j.is_object()) << r.body;
    const std::string id = j["requestId"].get<std::string>();
    EXPECT_TRUE(IsV4Id(id)) << id;
    fresh.push_back(id);
  }
  // All three ids are present here, because a failed ASSERT in the loop would have left the test.
  EXPECT_NE(fresh[0], fresh[1]);
  EXPECT_NE(fresh[0], fresh[2]);
}

TEST_F(CompareTest, SuccessEnvelope) {
  const Response r = service_->Post(
      kComparePath, R"({"requestId":"r-1","text1":"кошка","text2":"кошка"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.headers.at("access-control-allow-origin"), "*");
  const Json j = Body(r);
  ASSERT_TRUE(j.is_object()) << r.body;
  // ordered_json keeps keys in the order they were parsed, so this compares the order in the body
  // as well as the set of keys.
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "version", "requestId", "data"}));
  EXPECT_EQ(j["success"], true);
  EXPECT_EQ(j["data"], Json::parse(R"({"similarity":1})"));
  // Json equality treats 1 and 1.0 as the same number, so only the raw text shows that a whole
  // similarity is written without a fraction. The closing braces also pin data as the last member.
  EXPECT_NE(r.body.find(R"("data":{"similarity":1}})"), std::string::npos) << r.body;
}

TEST_F(CompareTest, BadBodiesGet400WithAFreshId) {
  // Many bodies carry a readable "keep-me" id, which makes an echoed id distinguishable from a
  // fresh one. 1e999999 is refused under text1 for its type, though LenientBodies accepts it under
  // an ignored key; 1e999999.5 is not JSON at all, so being under an ignored key does not save it.
  // A bare null is absent because it is accepted as an empty request.
  const std::vector<std::string> bodies = {
      "",
      "not json",
      R"({"requestId":"keep-me","text1":"a")",   // cut short
      R"({"requestId":"keep-me",text1:"a"})",    // unquoted key
      R"({"requestId":"keep-me","text1":5})",    // wrong type
      R"({"requestId":"keep-me","text2":["a"]})",
      R"({"requestId":"keep-me","isHTML":"true"})",
      R"({"requestId":"keep-me","isHTML":1})",
      R"({"requestId":7})",
      R"({"requestId":"keep-me","text1":1e999999})",  // out of range, and the wrong type
      R"({"requestId":"keep-me","x":1e999999.5})",     // malformed after the number
      R"(["a","b"])",
      R"("text")",
      "42",
      "true",
  };
  ExpectBadRequests(*service_, kComparePath, bodies);
}

}  // namespace
}  // namespace lexora::testing
