// The tagger and the merge over the shipped data (data/*.gz).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ner/model.h"
#include "ner/names.h"
#include "tests/ner/shipped.h"

namespace lexora::ner {
namespace {

using shipped::Stores;
const Stores& Shipped() { return shipped::Get(); }

class NerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(Shipped().loaded); }
  static const Model& Default() { return Shipped().model; }
  static Finder MakeFinder() {
    const Stores& s = Shipped();
    return Finder(s.model, s.forms, word::Schema(s.schema), s.gazetteer);
  }
  // The tagger's names of a text, each as "PER:name" (ORG, LOC; a country is CTRY).
  static std::string Tagged(std::string_view text) {
    const Finder f = MakeFinder();
    std::vector<Word> words;
    std::vector<Span> spans;
    f.tagger().Tag(text, words, spans);
    std::string out;
    for (const Span& s : spans) {
      List list = List::kPeople;
      const std::string name = f.namer().Normalise(words, s, &list);
      const char* kind = s.type == Type::kPerson         ? "PER"
                         : s.type == Type::kOrganisation ? "ORG"
                         : list == List::kCountries      ? "CTRY"
                                                         : "LOC";
      out += (out.empty() ? "" : "; ") + std::string(kind) + ":" + name;
    }
    return out;
  }
};

TEST_F(NerTest, TagsFixedSentences) {
  if (Default().empty()) GTEST_SKIP() << "no trained model in data/ner.gz";
  struct Row {
    std::string text, want;
  };
  const std::vector<Row> rows = {
      // A name unknown to every list, in all six cases.
      {"Андрей Пургин приехал в город.", "PER:андрей пургин"},
      {"Дом Андрея Пургина сгорел.", "PER:андрей пургин"},
      {"Письмо отправили Андрею Пургину вчера.", "PER:андрей пургин"},
      {"Мы говорили с Андреем Пургиным вчера.", "PER:андрей пургин"},
      {"Фильм об Андрее Пургине вышел.", "PER:андрей пургин"},
      {"Полиция задержала Анну Скалацкую утром.", "PER:анна скалацкая"},
      {"Журналисты встретились с Анной Скалацкой.", "PER:анна скалацкая"},
      // Initials, hyphens, foreign names, the start of a sentence.
      {"Об этом заявил В. В. Путин на встрече.", "PER:путин"},
      {"Книгу написал Жан-Поль Сартр.", "PER:жан-поль сартр"},
      {"Глава BP Роберт Дадли прилетел в Лондон.", "ORG:bp; PER:роберт дадли; LOC:лондон"},
      {"Министр финансов Филипп Хаммонд выступил в парламенте.", "PER:филипп хаммонд"},
      {"Пургин ответил журналистам.", "PER:пургин"},
      // Common words that are also names.
      {"Вера в победу не покидала команду.", ""},
      {"Надежда умирает последней.", ""},
      {"Он сказал, что Бог ему поможет.", ""},
      // Organisations and places.
      {"Радиостанция «Эхо Москвы» сообщила об этом.", "ORG:эхо москвы"},
      {"Он переехал в Рим.", "LOC:рим"},
      {"Концерт прошёл в Вене.", "LOC:вена"},
  };
  for (const auto& row : rows) EXPECT_EQ(Tagged(row.text), row.want) << row.text;
}

// Spans given by hand: "PER 0 2" is a person over words 0 and 1.
struct HandSpan {
  Type type;
  std::size_t first, last;
};

TEST_F(NerTest, MergeRules) {
  struct Row {
    std::string what;
    std::string text;
    std::vector<HandSpan> spans;
    NameLists schema;
    NameLists want;
  };
  const auto per = Type::kPerson, org = Type::kOrganisation, loc = Type::kPlace;
  const std::vector<Row> rows = {
      {"another bearer of the surname drops the schema's famous one",
       "Светлана Захарова станцевала .",
       {{per, 0, 2}},
       {{"мария захарова"}, {}, {}, {}},
       {{"светлана захарова"}, {}, {}, {}}},
      {"two famous bearers of a bare surname: the surname alone",
       "Медведев выиграл турнир в Майами .",
       {{per, 0, 1}, {loc, 4, 5}},
       {{"даниил медведев", "дмитрий медведев"}, {}, {}, {"майами"}},
       {{"медведев"}, {}, {}, {"майами"}}},
      {"a famous person written in full stays",
       "Дмитрий Медведев и Медведев .",
       {{per, 0, 2}, {per, 3, 4}},
       {{"дмитрий медведев"}, {}, {}, {}},
       {{"дмитрий медведев"}, {}, {}, {}}},
      {"a later lone surname or first name is the full name before it",
       "Андрей Пургин сказал . Пургин ушёл , Андрей остался .",
       {{per, 0, 2}, {per, 4, 5}, {per, 7, 8}},
       {},
       {{"андрей пургин"}, {}, {}, {}}},
      {"a name the schema gives is not added again, in any case",
       "Газпрома и Москвы .",
       {{org, 0, 1}, {loc, 2, 3}},
       {{}, {"газпром"}, {}, {"москва"}},
       {{}, {"газпром"}, {}, {"москва"}}},
      {"places to the gazetteer's name, countries to their list",
       "из Дании в Вену",
       {{loc, 1, 2}, {loc, 3, 4}},
       {},
       {{}, {}, {"дания"}, {"вена"}}},
      {"an organisation with its first word in the nominative",
       "сотрудники Газпром-медиа и «Альфа-Групп»",
       {{org, 1, 2}, {org, 3, 6}},
       {},
       {{}, {"альфа-групп", "газпром-медиа"}, {}, {}}},
  };
  const Finder f = MakeFinder();
  for (const auto& row : rows) {
    std::vector<Word> words;
    Split(row.text, words);
    std::vector<Span> spans;
    for (const auto& h : row.spans) {
      ASSERT_LE(h.last, words.size()) << row.what;
      spans.push_back({h.type, h.first, h.last, words[h.first].begin, words[h.last - 1].end});
    }
    NameLists lists = row.schema;
    std::vector<Mention> added;
    f.namer().Merge(words, spans, lists, &added);
    EXPECT_EQ(lists.people, row.want.people) << row.what;
    EXPECT_EQ(lists.org, row.want.org) << row.what;
    EXPECT_EQ(lists.countries, row.want.countries) << row.what;
    EXPECT_EQ(lists.geo, row.want.geo) << row.what;
    for (const auto& m : added) {
      EXPECT_LT(m.begin, m.end) << row.what;
      EXPECT_LE(m.end, row.text.size()) << row.what;
    }
  }
}

TEST_F(NerTest, MentionsKeepTheBytesOfTheText) {
  const std::string text = "Вчера Андрей Пургин уехал .";
  std::vector<Word> words;
  Split(text, words);
  const std::vector<Span> spans = {{Type::kPerson, 1, 3, words[1].begin, words[2].end}};
  NameLists lists;
  std::vector<Mention> added;
  MakeFinder().namer().Merge(words, spans, lists, &added);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "андрей пургин");
  EXPECT_EQ(text.substr(added[0].begin, added[0].end - added[0].begin), "Андрей Пургин");
}

TEST_F(NerTest, WeakNamesFallBelowTheScoreThreshold) {
  // The thresholds of the model text: broken records leave a type without one.
  const Model m = Model::Build("S 0 -5\nS 2 9216\nS 3 7\nS 1 x\nS 1\n");
  EXPECT_EQ(m.MinScore(Type::kPerson), -5.0f);
  EXPECT_EQ(m.MinScore(Type::kPlace), 9216.0f);
  EXPECT_LT(m.MinScore(Type::kOrganisation), -1e9f);
  // Tag keeps exactly the scored names at or above their type's threshold.
  if (Default().empty()) GTEST_SKIP() << "no trained model in data/ner.gz";
  const Finder finder = MakeFinder();
  const Tagger& tagger = finder.tagger();
  for (const std::string text :
       {"Глава BP Роберт Дадли прилетел в Лондон, где его встретил Марс.",
        "Президент США и канцлер Германии обсудили Китай в Пекине."}) {
    std::vector<Word> words;
    std::vector<Span> scored, kept;
    std::vector<float> scores;
    tagger.TagScored(text, words, scored, scores);
    tagger.Tag(text, words, kept);
    std::size_t k = 0;
    for (std::size_t i = 0; i < scored.size(); ++i) {
      if (scores[i] < Default().MinScore(scored[i].type)) continue;
      ASSERT_LT(k, kept.size()) << text;
      EXPECT_EQ(kept[k].begin, scored[i].begin) << text;
      EXPECT_EQ(kept[k].end, scored[i].end) << text;
      ++k;
    }
    EXPECT_EQ(k, kept.size()) << text;
  }
}

// The weight table of a model text: every feature reads back its own
// weights, whether they sum to about 0 (the perceptron's) or not, in a full
// line or the spill table past it; a feature given twice keeps the weights
// given last; a feature the text lacks reads nothing.
TEST(ModelTest, EachFeatureReadsItsOwnWeights) {
  std::uint64_t rng = 12345;
  auto next = [&rng] {
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    return rng;
  };
  std::map<std::uint64_t, std::array<int, kTags>> want;
  std::string text;
  char key[17];
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t k = next() | 1;
    std::array<int, kTags> w{};
    for (int t = 0; t + 1 < kTags; ++t) w[t] = static_cast<int>(next() >> 40) % 4000 - 2000;
    // Zero sums, the rounding's -2 to 3, and some no code holds.
    int rest = i % 9 == 0 ? 30000 : static_cast<int>(i % 7) - 3;
    for (int t = 0; t + 1 < kTags; ++t) rest -= w[t];
    w[kTags - 1] = std::clamp(rest, -32767, 32767);
    if (i % 500 == 0) {
      std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(k));
      text += "W " + std::string(key) + " 1 2 3 4 5 6 7\n";  // replaced below
    }
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(k));
    text += "W " + std::string(key);
    for (const int v : w) text += " " + std::to_string(v);
    text += "\n";
    want[k] = w;
  }
  text += "W 0000000000000000 1 2 3 4 5 6 7\nW 12 1 2 3\n";  // dropped: key 0, too few weights
  const Model m = Model::Build(text);
  EXPECT_EQ(m.size(), want.size());
  for (const auto& [k, w] : want) {
    Model::Sums sums;
    ASSERT_TRUE(m.Add(k, sums)) << k;
    std::array<float, kTags> got{};
    Model::Scores(sums, got.data());
    for (int t = 0; t < kTags; ++t) ASSERT_EQ(got[t], static_cast<float>(w[t])) << k << " tag " << t;
  }
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t k = next() | 1;
    Model::Sums sums;
    EXPECT_EQ(m.Add(k, sums), want.count(k) != 0) << k;
  }
}

TEST(SameWordTest, OtherCasesOfOneWord) {
  struct Row {
    std::string a, b;
    bool same;
  };
  const std::vector<Row> rows = {
      {"путин", "путина", true},     {"захарова", "захаровой", true}, {"мария", "марии", true},
      {"дмитрий", "даниил", false},  {"ан", "ана", false},            {"рим", "рима", true},
      {"москва", "московский", false},
  };
  for (const auto& r : rows) EXPECT_EQ(SameWord(r.a, r.b), r.same) << r.a << " " << r.b;
}

}  // namespace
}  // namespace lexora::ner
