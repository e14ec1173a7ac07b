// The shipped document-category model on plain news paragraphs of one
// subject each: the subject's category comes first. A disaster and a road
// crash are incidents, although the news rubrics the model learns from file
// most of them under politics.

#include <gtest/gtest.h>

#include <string>

#include "classify/nclass.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

// The place of `category` in the ranking (1 for the first; ties by name, as
// the analysis orders them); 0 when it is not ranked.
int Place(const Weights& weights, const std::string& category) {
  // 0 can never pass for a first place, so a category that is missing from the result fails the
  // test just as a low one does.
  const auto it = weights.find(category);
  if (it == weights.end()) return 0;
  int place = 1;
  for (const auto& [name, weight] : weights) {
    // Counts the entries that stand ahead, so no sorting is needed and the iteration order does
    // not matter. The category never counts itself, since its name is not less than itself. With
    // спорт and культура both at 0.9 and a third at 0.3, культура gets 1, спорт 2 and the third 3.
    if (weight > it->second || (weight == it->second && name < category)) ++place;
  }
  return place;
}

TEST(Topics, PlainParagraphsComeFirstUnderTheirSubject) {
  // The stemmer, both word lists and the model tables must be loaded before the first classifier
  // is made below. The assertion ends the test when one of them fails, so no paragraph is
  // classified on partly loaded data.
  ASSERT_TRUE(word::stem::Init().ok() && word::stop::Init().ok() && word::sequence::Init().ok() &&
              nclass::Init().ok());
  // The category must be spelled as the result shows it, with spaces: "наука_и_техника" would not
  // be found and would get place 0. The subject only labels failures.
  const struct {
    const char* subject;
    const char* text;
    const char* category;
  } kCases[] = {
      {"fire",
       "Пожар на складе в Подмосковье. Ночью на складе строительных материалов в Подольске "
       "вспыхнул пожар, огонь охватил площадь в две тысячи квадратных метров. На месте работали "
       "сорок пожарных расчётов, к утру возгорание потушили. Пострадавших нет, причины пожара "
       "выясняют дознаватели МЧС.",
       "происшествия"},
      {"earthquake",
       "Землетрясение магнитудой 6,8 произошло у побережья Японии. Толчки ощущались в Токио, в "
       "нескольких домах обрушились стены, без электричества остались тысячи семей. Спасатели "
       "ищут людей под завалами, по последним данным погибли три человека. Угрозы цунами нет, "
       "сообщили сейсмологи.",
       "происшествия"},
      {"road crash",
       "Под Тверью на трассе М-11 столкнулись рейсовый автобус и грузовик. Водитель грузовика "
       "выехал на встречную полосу и врезался в автобус с пассажирами. Погибли два человека, "
       "ещё восемь госпитализированы с травмами. ГИБДД проверяет, не уснул ли водитель за рулём.",
       "происшествия"},
      {"telescope",
       "Космический телескоп получил снимки далёкой галактики, свет от которой шёл к Земле "
       "более тринадцати миллиардов лет. Астрономы впервые разглядели в ней звёзды первого "
       "поколения. Наблюдения помогут понять, как формировались галактики в ранней Вселенной.",
       "наука и техника"},
      {"genome",
       "Биологи расшифровали геном древнего мамонта по образцам ДНК из вечной мерзлоты. "
       "Исследователи сравнили его гены с генами современных слонов и нашли мутации, которые "
       "помогали животным переносить холод. Работа опубликована в научном журнале.",
       "наука и техника"},
      {"ballet",
       "Большой театр показал премьеру балета «Щелкунчик» в новой хореографии. Главные партии "
       "танцевали солисты труппы, партитуру Чайковского исполнил оркестр театра. Зрители "
       "проводили артистов балета долгими аплодисментами, спектакль пойдёт до конца сезона.",
       "культура"},
      {"tennis",
       "Российская теннисистка вышла в финал турнира в Мадриде. В полуфинале она обыграла "
       "соперницу из Польши в трёх сетах, отыграв два матчбола. В решающем матче за титул её "
       "ждёт первая ракетка мира.",
       "спорт"},
  };
  for (const auto& c : kCases) {
    const ClassifyResult r = nclass::NewClassifier().Classify(c.text);
    // Comparing the message with "" and not just asking for ok() puts the error text into the
    // failure output.
    ASSERT_EQ(r.status.message(), "") << c.subject;
    // Only the order is held, not the weights, so a model with other weights passes as long as the
    // subject's category stays on top. A failure prints the place reached and the loop goes on, so
    // one run shows all the subjects that slipped.
    EXPECT_EQ(Place(r.weights, c.category), 1) << c.subject;
  }
}

}  // namespace
}  // namespace lexora::classify
