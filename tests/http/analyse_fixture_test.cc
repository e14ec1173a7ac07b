// One document through the whole service, over HTTP, with small fixture
// resources (fixture_data.h): the complete answer is known in advance.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/http/service.h"

namespace lexora::testing {
namespace {

using Json = nlohmann::ordered_json;

// The weights of a category model whose only evidence is one token with the
// given per-category counts, out of the given category totals; `prior` is the
// number of document rows over the documents total.
std::pair<double, double> Weights(double n1, double k1, double n2, double k2, double prior) {
  const double total = n1 + n2;
  const double s1 = ((n1 * n1) / k1) / total * prior;
  const double s2 = ((n2 * n2) / k2) / total * prior;
  const double q = s1 * s1 + s2 * s2;
  return {s1 / std::sqrt(q), s2 / std::sqrt(q)};
}

TEST(AnalyseFixtureTest, WholeAnswer) {
  Service service(LEXORA_FIXTURE_BINARY);
  ASSERT_TRUE(service.ready()) << service.Stderr();

  const Json request = {
      {"requestId", "fixture-1"},
      {"sourceURL", "https://example.org/news/1"},
      {"title", "<h1>Футбол в <b>Москве</b></h1>"},
      {"content",
       "<p>Иван Петров из Газпрома смотрел футбол.</p>"
       "<p>Россия — хорошая страна, а Берлин и Тверь тоже. Блин!</p>"},
      {"isHTML", true},
  };
  const Response r = service.Post(kAnalyse, request.dump());
  ASSERT_EQ(r.status, 200) << r.body;

  const auto [sport, farming] = Weights(3, 10, 1, 5, 2.0 / 4.0);
  // The sign is the weight of "positive" alone.
  const double positive = Weights(1, 10, 3, 5, 1.0).first;
  Json want = {
      {"success", true},
      {"version", nullptr},  // the build's, checked apart
      {"requestId", "fixture-1"},
      {"data",
       {
           // футбол в москве . иван петров из газпрома смотрел футбол .
           // россия - хорошая страна , а берлин и тверь тоже . блин ! . .
           // 26 tokens less the 3 separators (the em dash is read as "-");
           // 18 of them words.
           {"tokens", 23},
           {"readingTime", {{"hours", 0}, {"minutes", 1}}},
           {"slang", true},
           {"sign", positive},
           {"language", "ru"},
           {"categories",
            Json::array({{{"name", "спорт"}, {"weight", sport}},
                         {{"name", "сельское хозяйство"}, {"weight", farming}}})},
           // "футбол" stands in two sentences, every other keyword in one;
           // ties in text order (the fixture has no corpus frequencies).
           {"keywords",
            {"футбол", "москва", "иван петров", "газпром", "россия", "берлин", "тверь", "блин"}},
           {"people", {"иван петров"}},
           {"brand", {"газпром"}},
           {"countries", {"россия"}},
           // Places in byte order; "тверь" is not in the gazetteer.
           {"geo", Json::array({{{"name", "берлин"}, {"coords", {{"lat", 52.5}, {"long", 13.375}}}},
                                {{"name", "москва"}, {"coords", {{"lat", 55.75}, {"long", 37.625}}}},
                                {{"name", "тверь"}}})},
       }},
  };
  Json got = Body(r);
  ASSERT_TRUE(got.is_object()) << r.body;
  EXPECT_TRUE(got["version"].is_string());
  got["version"] = nullptr;
  EXPECT_EQ(got, want) << "got:  " << got.dump() << "\nwant: " << want.dump();
}

}  // namespace
}  // namespace lexora::testing
