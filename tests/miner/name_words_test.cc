// Keywords read against the name tagger's names over the shipped data: a
// word that stands only inside a name it does not name is no keyword.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "miner/miner.h"
#include "ner/names.h"
#include "tests/ner/shipped.h"
#include "word/keyword_df.h"

namespace lexora::miner {
namespace {

util::Status NoWeights(std::string_view, std::vector<CatRecord>* out) {
  out->clear();
  return util::Status::Ok();
}

const word::keyword_df::Table& Frequencies() {
  static const auto* table = [] {
    auto* t = new word::keyword_df::Table;
    EXPECT_TRUE(word::keyword_df::Init(*t).ok());
    return t;
  }();
  return *table;
}

std::vector<std::string> Keywords(std::string_view content, bool names) {
  const ner::shipped::Stores& s = ner::shipped::Get();
  Analysers analysers{NoWeights, NoWeights, [](std::string_view) { return std::string("ru"); }};
  auto miner = Miner::New(s.forms, word::Schema(s.schema, Frequencies()), analysers);
  if (names) {
    miner->WithNames(
        std::make_shared<ner::Finder>(s.model, s.forms, word::Schema(s.schema), s.gazetteer));
  }
  miner->WithWorkers(1);
  Output out;
  EXPECT_TRUE(miner->Process({"", "Новость", "", std::string(content)}, &out).ok());
  return out.Tags;
}

bool Has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(NameWords, WordsOfNamesAreNoKeywordsWithTheTagger) {
  ASSERT_TRUE(ner::shipped::Get().loaded);
  const struct {
    std::string_view text;
    std::string keyword;
    bool kept;  // with the tagger; the schema alone always keeps it
  } rows[] = {
      // a surname read as a common noun or a place
      {"Пресс-секретарь Орлов заявил журналистам, что решение принято. Орлов добавил, что "
       "работа продолжится.",
       "орел", false},
      // a common word written as a name inside a sentence
      {"Корреспондент радио Свобода сообщил о выборах. Об этом пишет радио Свобода.", "свобода",
       false},
      // the same word beginning sentences is a common word
      {"Свобода слова важна для общества. Свобода есть у всех.", "свобода", true},
      // a person named by the surname alone
      {"Философ Кант писал о разуме. Кант жил в Кенигсберге.", "кант", true},
      // a body named by its own name
      {"Конгресс США одобрил закон о бюджете. Конгресс США проголосовал вчера.", "конгресс сша",
       true},
      {"МВД России сообщило о задержании. В МВД России уточнили детали.", "мвд", true},
      // a title right before a person's name, in the name's case
      {"Мэр Кольцово Николай Красников подал иск. Суд удовлетворил иск мэра Николая Красникова.",
       "мэр", false},
      // a noun before a name in another case is no title
      {"Главной темой матча стала тяжёлая травма Романа Зобнина. Тяжёлая травма не помешала "
       "ему доиграть.",
       "тяжелая травма", true},
      // a body quoted as the source of the news, not where it is the subject
      {"Суд арестовал бизнесмена. Об этом сообщает агентство «Интерфакс».", "интерфакс", false},
      {"«Интерфакс» открыл офис в Казани. Об этом сообщает «Интерфакс».", "интерфакс", true},
      // a common word of a body's name that the tagger does not see
      {"Министр финансов выступил на форуме. Министр финансов рассказал о бюджете.", "финансы",
       false},
      {"Финансы компании в порядке. Компания следит за своими финансами.", "финансы", true},
      // a country's name in quotes names something else
      {"Батальон «Сомали» вошел в город. Бойцы батальона «Сомали» заняли позиции.", "сомали",
       false},
      {"Сомали страдает от засухи. Власти Сомали просят помощи.", "сомали", true},
      // the schema's person when the text names another bearer in full
      {"Продюсер Глеб Фетисов вложил деньги в фильм. Фетисов рассказал о планах.",
       "вячеслав фетисов", false},
      {"Депутат Михаил Толстых выступил в суде. Толстых не признал вину.", "михаил толстой",
       false},
      {"Хоккеист Вячеслав Фетисов выступил в Москве. Фетисов рассказал о планах.",
       "вячеслав фетисов", true},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(Has(Keywords(row.text, false), row.keyword))
        << row.text << ": " << ::testing::PrintToString(Keywords(row.text, false));
    EXPECT_EQ(Has(Keywords(row.text, true), row.keyword), row.kept)
        << row.text << ": " << ::testing::PrintToString(Keywords(row.text, true));
  }
}

TEST(NameWords, SourcesNamesAreNoKeywordsWithOrWithoutTheTagger) {
  ASSERT_TRUE(ner::shipped::Get().loaded);
  // A news source's own name (marked in the shipped frequency table).
  for (const bool names : {false, true}) {
    EXPECT_FALSE(Has(Keywords("Об этом сообщает RT. Корреспондент RT побывал на месте.", names),
                     "rt"));
  }
}

}  // namespace
}  // namespace lexora::miner
