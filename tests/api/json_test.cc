/*
 * Checks JSON output and JSON input against exact expected results. The writer tests append to a
 * string or a JsonWriter and compare the whole text, so key order, spacing and the difference
 * between null, an empty list and a missing key all count. The record tests send response
 * structures through the same writer. The reader tests decode request bodies into structures that
 * may already hold values, which shows what a body changes and what it leaves alone.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/json_writer.h"
#include "api/records.h"

namespace lexora::api {
namespace {

// The expected text includes the surrounding quotes, because AppendJsonString writes them itself.
struct StringRow {
  std::string in;
  std::string want;
};

TEST(JsonWriterTest, EscapesStrings) {
  const std::vector<StringRow> rows = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"<a href=1>&amp;", R"("\u003ca href=1\u003e\u0026amp;")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"привет ёж", "\"привет ёж\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"a\xff" "b", R"("a\ufffdb")"},
      {"a\xC3", R"("a\ufffd")"},                           // truncated sequence
      {"\xC0\x80", R"("\ufffd\ufffd")"},                    // overlong
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},          // surrogate
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xE2\x80\xA7", "\"\xE2\x80\xA7\""},                 // U+2027 stays
  };
  for (const auto& row : rows) {
    std::string out;
    AppendJsonString(&out, row.in);
    EXPECT_EQ(out, row.want) << "input: " << row.in;
  }
}

// Numbers take the fewest digits that still identify the double. Plain notation covers 1e-6 up to
// below 1e21, so 1e20 is written out as 21 digits and 1e21 turns into 1e+21; exponents have no
// leading zeros.
TEST(JsonWriterTest, WritesShortestNumbers) {
  const std::vector<std::pair<double, std::string>> rows = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-3.0, "-3"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-8, "-2.5e-8"},
      {1.23e-10, "1.23e-10"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789.123, "123456789.123"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [v, want] : rows) {
    std::string out;
    ASSERT_TRUE(AppendJsonDouble(&out, v)) << want;
    EXPECT_EQ(out, want);
    // Reading the text back guards against digits lost in shortening. It can't notice a lost minus
    // sign on zero, because -0.0 == 0.0; the text comparison above covers that.
    EXPECT_EQ(std::strtod(out.c_str(), nullptr), v) << out << " does not read back";
  }
}

TEST(JsonWriterTest, NonFiniteFailsTheDocument) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    JsonWriter w;
    // The bad value comes after a good one and before EndObject, so the failure has to outlast
    // later calls on the writer.
    w.BeginObject().Key("a").Double(1).Key("b").Double(v).EndObject();
    EXPECT_FALSE(w.ok()) << v;
  }
}

// The writer puts in commas and colons itself, also after empty containers and raw text.
// 18446744073709551615 is 2^64 - 1, which fits neither a signed 64-bit integer nor a double
// exactly, so Uint needs its own path. Raw places its argument unchanged as the value of the key.
TEST(JsonWriterTest, NestsCompactly) {
  JsonWriter w;
  w.BeginObject()
      .Key("a")
      .BeginArray()
      .Int(-1)
      .Uint(18446744073709551615u)
      .BeginObject()
      .EndObject()
      .BeginArray()
      .EndArray()
      .Null()
      .EndArray()
      .Key("b")
      .Bool(false)
      .Key("c")
      .Raw("{\"x\":1}")
      .EndObject();
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.str(), R"({"a":[-1,18446744073709551615,{},[],null],"b":false,"c":{"x":1}})");
}

TEST(RecordsTest, EnvelopeShapes) {
  {
    JsonWriter w;
    WriteJson(w, Response{.Success = true, .Version = "0.1.0/202601010000", .RequestID = "id-1"});
    EXPECT_EQ(w.str(), R"({"success":true,"version":"0.1.0/202601010000","requestId":"id-1"})");
  }
  {
    JsonWriter w;
    // An empty RequestID drops the key instead of writing "", and Data, which is not set here,
    // leaves no key either.
    WriteJson(w, Response{.Success = false,
                          .Version = "v",
                          .RequestID = "",
                          .Error = api::Error{"bad_request", "Bad Request"}});
    EXPECT_EQ(w.str(),
              R"({"success":false,"version":"v","error":{"code":"bad_request","message":"Bad Request"}})");
  }
  {
    JsonWriter w;
    // Data is a callable that receives the envelope's own writer, so the payload lands directly
    // under "data" without being built as a separate string first.
    WriteJson(w, Response{.Success = true,
                          .Version = "v",
                          .RequestID = "r",
                          .Data = [](JsonWriter& j) { WriteJson(j, CompareResponseData{0.25}); }});
    EXPECT_EQ(w.str(), R"({"success":true,"version":"v","requestId":"r","data":{"similarity":0.25}})");
  }
}

// An unset list is written as null, while a list set to an empty vector is written as []. Keywords
// is set to empty here, whereas the lists for people, brand and countries are left unset. A point
// without coordinates behaves differently again: its "coords" key is left out.
TEST(RecordsTest, AnalyseDataWritesNullAndEmptyLists) {
  AnalyseResponseData d;
  d.Tokens = 12;
  d.ReadingTime = {0, 1};
  d.Sign = -0.5;
  d.Language = "ru";
  d.Categories = std::vector<Category>{{"спорт", 0.75}};
  d.Keywords = std::vector<std::string>{};
  d.Geo = std::vector<Point>{{"Москва", Coords{55.75, 37.62}}, {"Нигде", std::nullopt}};
  JsonWriter w;
  WriteJson(w, d);
  EXPECT_EQ(w.str(),
            R"({"tokens":12,"readingTime":{"hours":0,"minutes":1},"slang":false,"sign":-0.5,)"
            R"("language":"ru","categories":[{"name":"спорт","weight":0.75}],"keywords":[],)"
            R"("people":null,"brand":null,"countries":null,)"
            R"("geo":[{"name":"Москва","coords":{"lat":55.75,"long":37.62}},{"name":"Нигде"}]})");
}

// The wanted request is compared only when ok is true, so failing rows leave it as {}.
struct DecodeRow {
  std::string body;
  bool ok;
  AnalyseRequest want;
};

// Keys match without regard to case, a repeated key takes its last value, and null leaves a field
// as it was. Reading ends after the first complete value, so whatever follows it is ignored.
TEST(JsonReaderTest, DecodesAnalyseRequests) {
  // The values differ from an empty string and false, so a field that was skipped can be told from
  // one that was cleared.
  const AnalyseRequest kStart{"keep", "", "", "", true};  // fields a body may leave alone
  const std::vector<DecodeRow> rows = {
      {R"({"requestId":"r1","sourceURL":"u","title":"t","content":"c","isHTML":false})", true,
       {"r1", "u", "t", "c", false}},
      {R"({"REQUESTID":"r2","Title":"T","ISHTML":true,"unknown":[1,{"title":"no"}]})", true,
       {"r2", "", "T", "", true}},
      {"{\"requestid\":\"r3\",\"\xC5\xBF" "ourceurl\":\"long s folds\"}", true,
       {"r3", "long s folds", "", "", true}},
      {R"({"requestId":null,"isHTML":null})", true, kStart},
      {"null", true, kStart},
      {"  {\"title\":\"a\"} trailing garbage {", true, {"keep", "", "a", "", true}},
      {R"({"title":"x<y"}{"title":"second value is not read"})", true, {"keep", "", "x<y", "", true}},
      {R"({"title":"a","title":"b"})", true, {"keep", "", "b", "", true}},
      {"{\"title\":\"bad \xff byte\"}", true, {"keep", "", "bad \xEF\xBF\xBD byte", "", true}},
      {R"({"title":"\u00e9\n"})", true, {"keep", "", "\xC3\xA9\n", "", true}},
      // An escaped surrogate without its partner reads as U+FFFD; a pair is a
      // character; escaped and raw text around it are kept.
      {R"({"title":"a\ud800b"})", true, {"keep", "", "a\uFFFDb", "", true}},
      {R"({"title":"\udc00\uD83D"})", true, {"keep", "", "\uFFFD\uFFFD", "", true}},
      {R"({"title":"\ud800\ud83d\ude00\udc00"})", true,
       {"keep", "", "\uFFFD\U0001F600\uFFFD", "", true}},
      {R"({"title":"\\ud800 \"\ud800\""})", true, {"keep", "", "\\ud800 \"\uFFFD\"", "", true}},
      {R"({"x\udfff":1,"content":"\ud83d"})", true, {"keep", "", "", "\uFFFD", true}},
      // An ignored key is skipped whatever its value; numbers out of range
      // stay the wrong type for a known key.
      {R"({"x":1e999999,"y":[-1E+400,{"z":)" + std::string(400, '9') + R"(}],"content":"c"})",
       true, {"keep", "", "", "c", true}},
      {R"({"x":1e-999999,"content":"c"})", true, {"keep", "", "", "c", true}},
      {R"({"title":1e999999})", false, {}},
      {"1e999999", false, {}},
      {R"({"x":1e999999.5,"content":"c"})", false, {}},
      {R"({"x":01,"content":"c"})", false, {}},
      {R"({"x":1e,"content":"c"})", false, {}},
      {R"({"title":"\ud800)", false, {}},
      {R"({"title":"\ud80"})", false, {}},
      {R"({"title":"\x"})", false, {}},
      {"", false, {}},
      {"   ", false, {}},
      {"{", false, {}},
      {R"({"title":"a",})", false, {}},
      {"[]", false, {}},
      {R"("text")", false, {}},
      {"42", false, {}},
      {"true", false, {}},
      {R"({"title":42})", false, {}},
      {R"({"title":true})", false, {}},
      {R"({"isHTML":"true"})", false, {}},
      {R"({"isHTML":1})", false, {}},
      {R"({"content":{"a":1}})", false, {}},
      {R"({"content":["a"]})", false, {}},
      {std::string(20000, '['), false, {}},
  };
  for (const auto& row : rows) {
    // Each row needs a fresh copy, since Decode leaves absent fields alone and values from the
    // previous row would otherwise show through.
    AnalyseRequest got = kStart;
    const util::Status st = Decode(row.body, &got);
    // The body is cut to 80 bytes in the message because one row is 20000 brackets long.
    EXPECT_EQ(st.ok(), row.ok) << "body: " << row.body.substr(0, 80) << " error: " << st.message();
    if (!row.ok || !st.ok()) continue;
    EXPECT_EQ(got.RequestID, row.want.RequestID) << row.body;
    EXPECT_EQ(got.SourceURL, row.want.SourceURL) << row.body;
    EXPECT_EQ(got.Title, row.want.Title) << row.body;
    EXPECT_EQ(got.Content, row.want.Content) << row.body;
    EXPECT_EQ(got.IsHTML, row.want.IsHTML) << row.body;
  }
}

TEST(JsonReaderTest, DecodesCompareRequests) {
  CompareRequest got;
  ASSERT_TRUE(Decode(R"({"Text1":"один","TEXT2":"два","isHtml":true})", &got).ok());
  EXPECT_EQ(got.Text1, "один");
  EXPECT_EQ(got.Text2, "два");
  EXPECT_TRUE(got.IsHTML);
  EXPECT_EQ(got.RequestID, "");
}

// Folding works on characters, not on bytes: the Kelvin sign takes three bytes and still equals a
// one-byte k, so differing byte lengths don't prove two keys different. Accents are not folded
// away.
TEST(JsonReaderTest, KeyFolding) {
  EXPECT_TRUE(KeyEqualFold("IsHtml", "isHTML"));
  // The literal is split because e is a hex digit and would otherwise extend the \xAA escape.
  EXPECT_TRUE(KeyEqualFold("\xE2\x84\xAA" "ey", "key"));  // Kelvin sign
  EXPECT_FALSE(KeyEqualFold("title ", "title"));
  EXPECT_FALSE(KeyEqualFold("titl", "title"));
  EXPECT_FALSE(KeyEqualFold("tïtle", "title"));
}

}  // namespace
}  // namespace lexora::api
