#include "tools/models/corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace lexora::tools::models {
namespace {

// Accident headlines go to incidents from a general rubric or one left out;
// news of war, markets and politics that shares a word stays where it was.
TEST(CorpusTest, AccidentsOfGeneralRubricsAreIncidents) {
  // Rubrics recur with different outcomes, so neither input decides alone: "Экономика" gives
  // "происшествия" for the tornado headline but stays "экономика" for the falling price of a
  // social network.
  const struct {
    const char* rubric;
    const char* title;
    // Empty where the rubric brings no category and the headline tells of no accident, as in the
    // last row.
    const char* category;
  } kCases[] = {
      {"Россия", "На трассе в Ростовской области опрокинулся бензовоз", "происшествия"},
      {"Россия", "Спасатели достали из-под завалов трех горняков", "происшествия"},
      {"Мир", "Землетрясение магнитудой 6 произошло у берегов Японии", "происшествия"},
      {"Экономика", "На Средний Запад обрушились разрушительные торнадо", "происшествия"},
      {"Россия", "При столкновении автобуса с грузовиком пострадали десять человек",
       "происшествия"},
      {"Из жизни", "Вертолет с туристами врезался в гору и разбился", "происшествия"},
      {"Мир", "Посол обвинил США в балансировании на грани столкновения держав", "политика"},
      {"Бывший СССР", "В Киеве прозвучала серия взрывов", "политика"},
      {"Экономика", "Стоимость соцсети рухнула", "экономика"},
      {"Россия", "Глава МЧС Чечни задержан в Дагестане", "политика"},
      {"Спорт", "Гонщик выбил с трассы напарника и разбил машину", "спорт"},
      {"Наука и техника", "Ученые предсказали землетрясение по шуму", "наука_и_техника"},
      {"Из жизни", "Кот научился открывать холодильник", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WithAccidents(LentaRubrics(), c.rubric, c.title), c.category) << c.title;
  }
}

// Held-out sentences become texts of `size` neighbours by index within one
// label; training sentences stay out.
TEST(CorpusTest, HeldOutSentencesAreGroupedByLabelInIndexOrder) {
  // Items are listed out of index order on purpose. Label "a" has held-out indexes 1, 3, 5 and 9,
  // so size 3 gives "a b c" and a shorter last group "d"; "x" at index 2 is a training sentence
  // and must not slip in between.
  Corpus sentences{"s",
                   {{"c", "a", true, 5},
                    {"x", "a", false, 2},
                    {"a", "a", true, 1},
                    {"b", "a", true, 3},
                    {"d", "a", true, 9},
                    {"p", "b", true, 4}}};
  const Corpus groups = GroupHeldOut(sentences, 3, "groups");
  EXPECT_EQ(groups.name, "groups");
  // Stops the test on a wrong count, because the loop below indexes items by the expected length.
  ASSERT_EQ(groups.items.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a b c", "a"}, {"d", "a"}, {"p", "b"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(groups.items[i].text, want[i].first);
    EXPECT_EQ(groups.items[i].label, want[i].second);
    EXPECT_TRUE(groups.items[i].held_out);
  }
}

// An RT article's text is its title, summary and body joined, and the item
// tells where the title and the summary end: the keyword measure reads the
// summary alone as the article's subject and the rest as the article.
TEST(CorpusTest, RtItemsTellTheirTitleAndSummary) {
  const std::string path = ::testing::TempDir() + "rt_items.jsonl";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << R"({"topic":"sport","title":"Матч","summary":"Итог матча","text":"Тело"})" << "\n"
        << R"({"topic":"sport","title":"Без итога","text":"Текст"})" << "\n"
        << R"({"topic":"nowhere","title":"Мимо","summary":"x","text":"y"})" << "\n";
  }
  const ReadResult r = ReadRt(path);
  std::remove(path.c_str());
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.corpus.items.size(), 2u);
  const Item& a = r.corpus.items[0];
  EXPECT_EQ(a.text, "Матч . Итог матча . Тело");
  EXPECT_EQ(a.text.substr(0, a.title), "Матч");
  EXPECT_EQ(a.text.substr(a.title + 3, a.summary), "Итог матча");
  const Item& b = r.corpus.items[1];
  EXPECT_EQ(b.text, "Без итога .  . Текст");
  EXPECT_EQ(b.summary, 0u);
}

}  // namespace
}  // namespace lexora::tools::models
