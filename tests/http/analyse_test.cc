// The analyse route of the real binary with the real embedded data, over HTTP
// on a loopback port.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/service.h"

namespace lexora::testing {
namespace {

using Json = nlohmann::ordered_json;

// Address and undefined-behaviour checks slow the analysis down several times;
// the large documents shrink there so that the suite stays bounded.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kLargeBytes = 1u << 20;
#else
constexpr std::size_t kLargeBytes = 10u << 20;
#endif

const std::vector<std::string> kDataKeys = {"tokens",     "readingTime", "slang",  "sign",
                                            "language",   "categories",  "keywords", "people",
                                            "brand",      "countries",   "geo"};

const std::string kNews =
    "Президент России Владимир Путин провёл в Москве переговоры с канцлером Германии. "
    "Стороны обсудили поставки газа, курс рубля и работу Газпрома в Европе. "
    "После встречи делегации отправились в Санкт-Петербург, где прошёл экономический форум.";

class AnalyseTest : public SharedServiceTest {
 protected:
  static void SetUpTestSuite() { StartService(LEXORA_BINARY); }

  // The "data" of a successful answer; fails the test otherwise. Every key
  // of an answer is there, null when the answer lacks it, since reading a
  // missing key of a const object is undefined.
  static Json Analyse(const Json& request) { return Data(service_->Post(kAnalyse, request.dump())); }
  static Json Data(const Response& r) {
    EXPECT_EQ(r.status, 200) << r.body.substr(0, 500);
    const Json body = Body(r);
    EXPECT_TRUE(body.is_object() && body.contains("data")) << r.body.substr(0, 500);
    Json data = body.is_object() && body.contains("data") && body["data"].is_object()
                    ? body["data"]
                    : Json::object();
    for (const std::string& key : kDataKeys) {
      if (!data.contains(key)) data[key] = nullptr;
    }
    return data;
  }

  // Checks the shape every answer has, whatever the text.
  static void ExpectShape(const Json& data, const std::string& what) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : data.items()) keys.push_back(k);
    EXPECT_EQ(keys, kDataKeys) << what;
    if (keys != kDataKeys) return;
    EXPECT_TRUE(data["tokens"].is_number_integer()) << what;
    EXPECT_EQ(data["readingTime"].size(), 2u) << what;
    EXPECT_GE(data["readingTime"]["hours"].get<long>() * 60 +
                  data["readingTime"]["minutes"].get<long>(), 1) << what;
    EXPECT_TRUE(data["slang"].is_boolean()) << what;
    EXPECT_GE(data["sign"].get<double>(), 0) << what;
    EXPECT_LE(data["sign"].get<double>(), 1) << what;
    EXPECT_TRUE(data["language"].is_string()) << what;
    for (const char* list : {"categories", "keywords", "people", "brand", "countries", "geo"}) {
      EXPECT_TRUE(data[list].is_array()) << what << ": " << list << " = " << data[list].dump();
    }
    const Json& cats = data["categories"];
    for (std::size_t i = 0; i < cats.size(); ++i) {
      EXPECT_TRUE(cats[i]["name"].is_string()) << what;
      if (i > 0) {
        EXPECT_GE(cats[i - 1]["weight"].get<double>(), cats[i]["weight"].get<double>())
            << what << ": " << cats.dump();
      }
    }
    for (const Json& point : data["geo"]) {
      EXPECT_TRUE(point["name"].is_string()) << what;
      if (point.contains("coords")) {
        EXPECT_EQ(point["coords"].size(), 2u) << what;
        EXPECT_TRUE(point["coords"]["lat"].is_number() && point["coords"]["long"].is_number());
      }
    }
  }
};

TEST_F(AnalyseTest, ContentOnlyNewsText) {
  const Response r = service_->Post(kAnalyse, Json{{"content", kNews}}.dump());
  const Json data = Data(r);
  ExpectShape(data, "news");
  EXPECT_EQ(data["language"], "ru");
  EXPECT_GT(data["tokens"].get<long>(), 30);
  EXPECT_FALSE(data["categories"].empty());
  EXPECT_FALSE(data["keywords"].empty());
  EXPECT_FALSE(data["geo"].empty()) << data.dump();
  // The request's id is the body's: a fresh one here; the URL never shows.
  EXPECT_TRUE(IsV4Id(Body(r)["requestId"].get<std::string>()));
}

// Readings of the embedded keyword schema that a rebuild of it must keep: a
// club in quotes against its city, a woman's case form of a well-known man's
// surname, abbreviations that the dictionary files under other words.
TEST_F(AnalyseTest, SchemaReadings) {
  struct Row {
    std::string text;
    std::string list;
    std::string name;
    bool present;
  };
  const std::vector<Row> rows = {
      {"«Уфа» обыграла «Краснодар» в гостях.", "brand", "уфа", true},
      {"«Уфа» обыграла «Краснодар» в гостях.", "geo", "уфа", false},
      {"Матч прошёл в Уфе.", "geo", "уфа", true},
      {"Матч прошёл в Уфе.", "brand", "уфа", false},
      {"Подруга Медведевой рассказала о поездке.", "people", "дмитрий медведев", false},
      {"Слова Медведева прозвучали на совещании.", "people", "дмитрий медведев", true},
      {"Делегация вернулась на заседание ПАСЕ.", "brand", "пасе", true},
      {"Глава МОК прибыл в Лозанну.", "brand", "мок", true},
      {"Одежда быстро мокнет под дождём, сравнил он.", "brand", "мок", false},
      {"Одежда быстро мокнет под дождём, сравнил он.", "brand", "справедливая россия", false},
      {"Здание, в котором прошла встреча, закрыто.", "geo", "котор", false},
      // Surnames the dictionary lacks, mined from the corpora: every case form
      // and the woman's form give the nominative; a lone surname never gets a
      // first name made up for it.
      {"Интервью Дмитрия Колокольникова вышло вчера.", "people", "дмитрий колокольников", true},
      {"Ольга Колокольникова победила в финале.", "people", "ольга колокольникова", true},
      {"Слова Фила Кэлбоса прозвучали в сенате.", "people", "фил кэлбос", true},
      {"Колокольников заявил о победе.", "people", "дмитрий колокольников", false},
      // A surname that is another surname's plural (баев of бай, бартов of
      // барт) is read as the surname alone.
      {"Павел Баев дал интервью.", "people", "павел баев", true},
      {"Сергей Бартов заявил о задержании.", "people", "сергей бартов", true},
      // Names from the open name lists: a Ukrainian surname in a case form, a
      // foreign first name (in a case form too) before a dictionary surname,
      // and a surname mined after such a first name.
      {"Интервью Андрея Гнатишина вышло.", "people", "андрей гнатишин", true},
      {"Гонсало Родригес забил дважды.", "people", "гонсало родригес", true},
      {"Слова Гийома Петрова прозвучали в парламенте.", "people", "гийом петров", true},
      {"Адвокат Ратко Младича обжаловал приговор.", "people", "ратко младич", true},
      // A well-known person's bare surname names him; one that is also a
      // city's name stays the city.
      {"Бердыев заявил о победе.", "people", "курбан бердыев", true},
      {"Делегация прибыла в Вашингтон.", "geo", "вашингтон", true},
      {"Делегация прибыла в Вашингтон.", "people", "джордж вашингтон", false},
      // A town whose name is shaped like a surname is a man's surname after
      // his first name, and the town alone.
      {"Тренер Павел Саратов подвёл итоги.", "people", "павел саратов", true},
      {"Тренер Павел Саратов подвёл итоги.", "geo", "саратов", false},
      {"Команда вернулась в Саратов.", "geo", "саратов", true},
      // The nations of the United Kingdom are countries.
      {"Сборная Северной Ирландии сыграла с Шотландией.", "countries", "северная ирландия", true},
      {"Сборная Северной Ирландии сыграла с Шотландией.", "geo", "северная ирландия", false},
  };
  for (const auto& row : rows) {
    const Json data = Analyse({{"content", row.text}});
    bool found = false;
    for (const Json& item : data[row.list]) {
      const Json& name = item.is_object() ? item["name"] : item;
      if (name == row.name) found = true;
    }
    EXPECT_EQ(found, row.present) << row.text << " " << row.list << ": " << data[row.list].dump();
  }
}

// The slang flag is for slang: plain news with the commonest words is not,
// a text with an obscene word is.
TEST_F(AnalyseTest, SlangFlag) {
  const std::string plain = kNews + " Эксперты считают, что переговоры прошли успешно.";
  EXPECT_EQ(Data(service_->Post(kAnalyse, Json{{"content", plain}}.dump()))["slang"], false);
  const std::string rude = "Это просто пиздец, а не переговоры.";
  EXPECT_EQ(Data(service_->Post(kAnalyse, Json{{"content", rude}}.dump()))["slang"], true);
}

TEST_F(AnalyseTest, ListsAreEmptyNotNull) {
  const std::vector<std::pair<std::string, Json>> rows = {
      {"empty object", Json::object()},
      {"body null", nullptr},
      {"empty strings", {{"title", ""}, {"content", ""}}},
      {"no letters", {{"title", "123 456"}, {"content", "!!! ??? ... 2024 — 15:30 №7 % $ @"}}},
      {"no entities", {{"content", "Кошка спала на тёплом подоконнике весь день."}}},
      {"latin text", {{"content", "The quick brown fox jumps over the lazy dog."}}},
  };
  for (const auto& [name, request] : rows) {
    const Json data = Analyse(request);
    ExpectShape(data, name);
    for (const char* list : {"people", "brand", "countries"}) {
      EXPECT_EQ(data[list], Json::array()) << name << ": " << list;
    }
  }
  const Json empty = Analyse(Json::object());
  EXPECT_EQ(empty["tokens"], 0);
  EXPECT_EQ(empty["readingTime"], Json::parse(R"({"hours":0,"minutes":1})"));
  EXPECT_EQ(empty["keywords"], Json::array());
  EXPECT_EQ(empty["geo"], Json::array());
  EXPECT_EQ(empty["sign"], 0);
}

TEST_F(AnalyseTest, RequestIdsAndSourceUrl) {
  const Response given = service_->Post(
      kAnalyse, Json{{"requestId", "doc-42"}, {"sourceURL", "https://example.org/a?b=1"},
                     {"content", kNews}}.dump());
  EXPECT_EQ(given.status, 200);
  EXPECT_EQ(Body(given)["requestId"], "doc-42");
  EXPECT_EQ(given.body.find("example.org"), std::string::npos) << given.body;

  const Response blank = service_->Post(kAnalyse, R"({"requestId":"","content":"текст"})");
  EXPECT_EQ(blank.status, 200);
  EXPECT_TRUE(IsV4Id(Body(blank)["requestId"].get<std::string>())) << blank.body;
}

TEST_F(AnalyseTest, HtmlTitleSendsOnlyItsText) {
  const std::string text = "Москва и Петербург";
  const Json plain = Analyse({{"title", text}, {"content", kNews}});
  const Json html = Analyse({{"title", "<h1 class=\"t\"><b>Москва</b> и <i>Петербург</i></h1>"},
                             {"content", "<p>" + kNews + "</p><script>var газпром = 1;</script>"},
                             {"isHTML", true}});
  ExpectShape(html, "html");
  EXPECT_EQ(html, plain);
  // Without the flag the markup is text and changes the count.
  const Json raw = Analyse({{"title", "<h1 class=\"t\"><b>Москва</b></h1>"}, {"content", kNews}});
  const Json bare = Analyse({{"title", "Москва"}, {"content", kNews}});
  EXPECT_GT(raw["tokens"].get<long>(), bare["tokens"].get<long>());
}

TEST_F(AnalyseTest, BadBodiesGet400WithAFreshId) {
  const std::vector<std::string> bodies = {
      "",
      "{",
      R"({"requestId":"keep-me","content":"текст")",
      R"({"requestId":"keep-me","content":1})",
      R"({"requestId":"keep-me","title":{"a":1}})",
      R"({"requestId":"keep-me","sourceURL":false})",
      R"({"requestId":"keep-me","isHTML":"yes"})",
      R"({"requestId":"keep-me","title":-1E+999})",
      R"({"requestId":"keep-me","content":"\ud800)",
      "[]",
      R"("content")",
      "3.5",
      "false",
  };
  ExpectBadRequests(*service_, kAnalyse, bodies);
}

// A lone surrogate escape reads as U+FFFD and an ignored key is skipped
// whatever its value: each body is answered as its clean twin.
TEST_F(AnalyseTest, LenientBodies) {
  const std::string news = Json(kNews).dump();  // quoted
  const struct {
    std::string body, twin;
  } rows[] = {
      {R"({"requestId":"l","title":"Газпром \ud83d","content":)" + news + "}",
       R"({"requestId":"l","title":"Газпром \ufffd","content":)" + news + "}"},
      {R"({"requestId":"l","title":"\udc00\ud800","content":)" + news + "}",
       R"({"requestId":"l","title":"\ufffd\ufffd","content":)" + news + "}"},
      {R"({"requestId":"l","x":1e999999,"y":{"z":[)" + std::string(400, '7') + R"(]},"content":)" +
           news + "}",
       R"({"requestId":"l","content":)" + news + "}"},
  };
  for (const auto& row : rows) {
    const Response got = service_->Post(kAnalyse, row.body);
    const Response want = service_->Post(kAnalyse, row.twin);
    EXPECT_EQ(got.status, 200) << row.body.substr(0, 120) << "\n" << got.body;
    EXPECT_EQ(got.body, want.body) << row.body.substr(0, 120);
  }
}

// Large documents: a long varied text and one word repeated. Both must be
// answered, with every word counted.
TEST_F(AnalyseTest, LargeDocuments) {
  std::string varied;
  while (varied.size() < kLargeBytes) varied += kNews + "\n";
  const Json a = Analyse({{"content", varied}});
  ExpectShape(a, "varied");
  EXPECT_GT(a["tokens"].get<long>(), static_cast<long>(kLargeBytes / 20));
  EXPECT_GT(a["readingTime"]["hours"].get<long>(), 0);

  std::string repeated;
  repeated.reserve(kLargeBytes + 16);
  while (repeated.size() < kLargeBytes) repeated += "москва ";
  const long words = static_cast<long>(repeated.size() / std::string("москва ").size());
  const Json b = Analyse({{"content", repeated}});
  ExpectShape(b, "repeated");
  EXPECT_EQ(b["tokens"].get<long>(), words);
  const long minutes = (words + 119) / 120;
  EXPECT_EQ(b["readingTime"], (Json{{"hours", minutes / 60}, {"minutes", minutes % 60}}));
}

}  // namespace
}  // namespace lexora::testing
