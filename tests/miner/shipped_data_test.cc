// The shipped forms, schema and gazetteer as the keyword search reads them:
// every place and country is found in each of its case forms, well-known
// places come with coordinates in their own country, and ordinary words do
// not set the slang flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geo/gazetteer.h"
#include "miner/state.h"
#include "res/data.h"
#include "res/gzip.h"
#include "res/lines.h"
#include "text/tokenizer.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::miner {
namespace {

// An unknown key gives empty text, not an error. For the schema this shows up later at the latest,
// where the walk over its lines must yield more than 10000 places.
std::string Text(std::span<const res::Blob> table, std::string_view key) {
  for (const res::Blob& b : table) {
    if (b.key == key) return res::PrepareData(b.bytes).text;
  }
  return {};
}

// Members are initialised in the order they are declared, so forms_text must stay above forms,
// which is built from it. The two raw texts are kept because the place test walks them again line
// by line, independently of the indexes built from them.
struct Shipped {
  std::string forms_text = Text(res::data::Forms(), "/formsdb");
  std::string schema_text = Text(res::data::Schema(), "/schemadb");
  word::forms::Index forms = word::forms::Index::Build(forms_text);
  std::unique_ptr<word::SchemaIndex> index;
  geo::Store geo = geo::Store::Build(Text(res::data::Geo(), "/geo"));

  // The index is built in the body because Build needs somewhere to write a duplicate key. A null
  // result is not reported here: EveryPlaceFoundInEachForm asserts on the pointer, and Analyse
  // dereferences it.
  Shipped() {
    std::string duplicate;
    index = word::SchemaIndex::Build(schema_text, 2026, &duplicate);
  }

  // Each call makes its own State, so nothing found in one text leaks into the next, while the
  // large indexes are shared. Finish has to follow the last token: a text shorter than the search
  // window is only searched then.
  StateResult Analyse(std::string_view text) const {
    auto made = text::Tokenizer::New(text);
    State state(forms, word::Schema(*index));
    while (auto token = made.tokenizer->Token()) state.OnToken(*token);
    return state.Finish();
  }

  // Built on the first call and shared by the tests of this process, since unpacking and indexing
  // the data for each of them would be repeated work. It is const, so no test can change what
  // another one sees.
  static const Shipped& Get() {
    static const Shipped shipped;
    return shipped;
  }
};

// Exact comparison: the name must be spelt as the result lists it, in lower case and with spaces
// between words.
bool Has(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Schema keys and names join the words of a phrase with underscores, while texts and results use
// spaces. Hyphens are left alone, so нью-йорк stays one word.
std::string Spaced(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// A place key's word, written alone, as each form of its lexemes (the forms
// lines whose lemma it is), finds the place: no other reading of the word
// cancels it. A phrase is tried as its key.
TEST(ShippedData, EveryPlaceFoundInEachForm) {
  const Shipped& s = Shipped::Get();
  ASSERT_NE(s.index, nullptr);
  struct Place {
    std::string key, name;
    bool country;
  };
  std::vector<Place> places;
  std::vector<std::string_view> fields;
  // The first field of a schema line is its key, the rest are names and labels in any order. For
  // instance "москва +москва =гео" gives the key москва, the name москва and kind 1.
  res::ForEachLine(s.schema_text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    // A key with "=" in it, such as =гео_область, stands for any word with that label. It cannot
    // be written out as a text, so it is not tried.
    if (fields.empty() || fields[0].find('=') != std::string_view::npos) return;
    std::string_view name;
    int kind = 0;
    for (std::string_view f : fields) {
      // Only the first "+" field counts as the name; the size check passes over a bare "+", which
      // would leave it empty.
      if (name.empty() && f.size() > 1 && f[0] == '+') name = f.substr(1);
      if (f == "=гео") kind |= 1;
      if (f == "=страна") kind |= 2;
    }
    if (kind != 0 && !name.empty()) {
      // A line with both labels has kind 3, so (3 & 1) == 0 is false and it is expected among the
      // places. Only =страна without =гео makes a country here.
      places.push_back({std::string(fields[0]), Spaced(name), (kind & 1) == 0});
    }
  });
  ASSERT_GT(places.size(), 10000u);

  std::unordered_map<std::string, std::vector<std::string>> forms_of;
  // Creates an empty entry for each key, so that the pass over the forms can drop every line whose
  // lemma is not a place with one lookup.
  for (const Place& p : places) forms_of[p.key];
  res::ForEachLine(s.forms_text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    if (fields.empty()) return;
    auto it = forms_of.find(std::string(fields[0]));
    if (it == forms_of.end()) return;
    // Lines that share a lemma add to the same list, so homonymous lexemes are all tried. The
    // lemma is copied too, being the first field.
    for (std::string_view f : fields) it->second.emplace_back(f);
  });

  // A key the tokenizer splits otherwise (an apostrophe: л'иль) is never
  // met; such keys are counted apart, and must stay rare.
  auto tokens = [](std::string_view text) {
    auto made = text::Tokenizer::New(text);
    std::size_t n = 0;
    while (made.tokenizer->Token()) ++n;
    return n;
  };
  std::vector<std::string> lost;
  std::size_t tried = 0;
  std::size_t unspelt = 0;
  for (const Place& p : places) {
    // A key should give one token more than it has underscores: новый_год has one and must split
    // into two. Any other count means the tokenizer can never deliver the key's words as they are
    // written.
    if (tokens(Spaced(p.key)) !=
        static_cast<std::size_t>(std::count(p.key.begin(), p.key.end(), '_')) + 1) {
      ++unspelt;
      continue;
    }
    std::vector<std::string> texts = {Spaced(p.key)};
    // The forms were collected by whole key, which suits single words; a phrase has only its
    // spaced key to try.
    if (p.key.find('_') == std::string::npos) {
      for (const std::string& f : forms_of[p.key]) texts.push_back(f);
    }
    for (const std::string& t : texts) {
      ++tried;
      const StateResult r = s.Analyse(t);
      // The name must be in the one list its labels call for; a country that turns up among the
      // places counts as lost. Failures are gathered so that one run shows how many there are.
      if (!Has(p.country ? r.Countries : r.Geo, p.name)) lost.push_back(p.key + " as " + t);
    }
  }
  // The lower bound keeps the test from passing on hardly any texts, and the upper one keeps the
  // skipped keys from hiding a change in the tokenizer.
  EXPECT_GT(tried, 20000u);
  EXPECT_LE(unspelt, 20u);
  // The message is evaluated only when the check fails, so lost.front() is not called on an empty
  // vector.
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost, first: " << lost.front();
}

struct WellKnown {
  std::string_view text;
  std::string_view name;  // as the answer lists it, places and countries alike
  double lat, lon;        // NAN: no coordinates (a continent, a region)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WellKnown. Without it a failing row would be printed as raw bytes.
void PrintTo(const WellKnown& w, std::ostream* os) { *os << "«" << w.text << "»"; }

class WellKnownPlace : public ::testing::TestWithParam<WellKnown> {};

// Found in the text, and the gazetteer puts it within 1.5 degrees of where a
// Russian reader means: the capital or the largest city of the name, not a
// small namesake elsewhere.
TEST_P(WellKnownPlace, FoundWhereAReaderMeans) {
  const WellKnown& w = GetParam();
  const Shipped& s = Shipped::Get();
  const StateResult r = s.Analyse(w.text);
  // The table does not say whether a row is a place or a country, so either list will do.
  EXPECT_TRUE(Has(r.Geo, w.name) || Has(r.Countries, w.name))
      << "places: " << ::testing::PrintToString(r.Geo)
      << " countries: " << ::testing::PrintToString(r.Countries);
  const geo::Coords* c = s.geo.Get(w.name);
  // NAN is not equal even to itself, so the marker has to be tested with isnan. Such a row must be
  // found in the text and yet have no entry in the gazetteer.
  if (std::isnan(w.lat)) {
    EXPECT_EQ(c, nullptr);
    return;
  }
  // Fatal, because the next lines dereference the pointer.
  ASSERT_NE(c, nullptr);
  // Each axis is checked on its own. Toledo in Ohio, near 83 degrees west, would fail the
  // longitude for Толедо, which expects -4.02.
  EXPECT_NEAR(c->Latitude, w.lat, 1.5);
  EXPECT_NEAR(c->Longitude, w.lon, 1.5);
}

// Most texts put the name in an oblique case after a preposition, so the forms are exercised along
// with the coordinates. A country is expected at its capital: Ливан has the same numbers as
// Бейрут, 33.89 and 35.50.
INSTANTIATE_TEST_SUITE_P(
    Table, WellKnownPlace,
    ::testing::Values(
        WellKnown{"в Москве", "москва", 55.75, 37.62},
        WellKnown{"в Петербурге", "петербург", 59.94, 30.31},
        WellKnown{"в Риме", "рим", 41.89, 12.51}, WellKnown{"Рим", "рим", 41.89, 12.51},
        WellKnown{"в Вене", "вена", 48.21, 16.37}, WellKnown{"в Афинах", "афины", 37.98, 23.73},
        WellKnown{"во Франкфурте", "франкфурт", 50.11, 8.68},
        WellKnown{"в Вифлееме", "вифлеем", 31.70, 35.20},
        WellKnown{"в Валенсии", "валенсия", 39.47, -0.38},
        WellKnown{"в Толедо", "толедо", 39.86, -4.02}, WellKnown{"в Париже", "париж", 48.85, 2.35},
        WellKnown{"в Лондоне", "лондон", 51.51, -0.13},
        WellKnown{"в Берлине", "берлин", 52.52, 13.40},
        WellKnown{"в Мадриде", "мадрид", 40.42, -3.70},
        WellKnown{"в Барселоне", "барселона", 41.39, 2.16},
        WellKnown{"в Милане", "милан", 45.46, 9.19}, WellKnown{"в Киеве", "киев", 50.45, 30.52},
        WellKnown{"в Минске", "минск", 53.90, 27.57}, WellKnown{"во Львове", "львов", 49.84, 24.03},
        WellKnown{"в Николаеве", "николаев", 46.97, 32.00},
        WellKnown{"в Одессе", "одесса", 46.48, 30.74},
        WellKnown{"в Алматы", "алматы", 43.25, 76.95},
        WellKnown{"в Ташкенте", "ташкент", 41.30, 69.24}, WellKnown{"в Баку", "баку", 40.41, 49.87},
        WellKnown{"в Тбилиси", "тбилиси", 41.69, 44.83},
        WellKnown{"в Ереване", "ереван", 40.18, 44.51},
        WellKnown{"в Стамбуле", "стамбул", 41.01, 28.95},
        WellKnown{"в Тегеране", "тегеран", 35.69, 51.42},
        WellKnown{"в Багдаде", "багдад", 33.34, 44.40},
        WellKnown{"в Дамаске", "дамаск", 33.51, 36.29},
        WellKnown{"в Бейруте", "бейрут", 33.89, 35.50},
        WellKnown{"в Иерусалиме", "иерусалим", 31.77, 35.22},
        WellKnown{"в Каире", "каир", 30.04, 31.24}, WellKnown{"в Пекине", "пекин", 39.91, 116.40},
        WellKnown{"в Шанхае", "шанхай", 31.22, 121.46},
        WellKnown{"в Токио", "токио", 35.69, 139.69}, WellKnown{"в Сеуле", "сеул", 37.57, 126.98},
        WellKnown{"в Ханое", "ханой", 21.03, 105.85},
        WellKnown{"в Нью-Йорке", "нью-йорк", 40.71, -74.01},
        WellKnown{"в Вашингтоне", "вашингтон", 38.90, -77.04},
        WellKnown{"в Сиднее", "сидней", -33.87, 151.21},
        WellKnown{"в Торонто", "торонто", 43.70, -79.42},
        WellKnown{"в Мехико", "мехико", 19.43, -99.13},
        WellKnown{"в Лиссабоне", "лиссабон", 38.72, -9.14},
        WellKnown{"в Варшаве", "варшава", 52.23, 21.01},
        WellKnown{"в Праге", "прага", 50.09, 14.42}, WellKnown{"в Женеве", "женева", 46.20, 6.15},
        WellKnown{"в Мюнхене", "мюнхен", 48.14, 11.58},
        WellKnown{"в Новосибирске", "новосибирск", 55.04, 82.93},
        WellKnown{"во Владивостоке", "владивосток", 43.11, 131.87},
        WellKnown{"в Казани", "казань", 55.79, 49.12}, WellKnown{"в Сочи", "сочи", 43.60, 39.73},
        WellKnown{"в Дании", "дания", 55.68, 12.57},
        WellKnown{"на Филиппинах", "филиппины", 14.60, 120.98},
        WellKnown{"в Ливане", "ливан", 33.89, 35.50}, WellKnown{"в Азии", "азия", NAN, NAN},
        WellKnown{"на Кавказе", "кавказ", NAN, NAN}));

// The first rows hold colloquial or borrowed words (комп, девайс, мэйл) that must leave the flag
// unset; the later ones each contain a word that must set it.
TEST(ShippedData, SlangOnlyForSlang) {
  const Shipped& s = Shipped::Get();
  const struct {
    std::string_view text;
    bool slang;
  } rows[] = {
      {"Компания разрабатывает веб и мобильные приложения.", false},
      {"Админ сайта удалил комментарий.", false},
      {"Новый девайс поступит в продажу осенью.", false},
      {"Он собрал комп из старых деталей.", false},
      {"Ответ пришел на мэйл редакции.", false},
      {"Байкеры приехали на харлеях.", false},
      {"Участники обсуждали это в чате.", false},
      {"Правительство утвердило бюджет на следующий год.", false},
      {"Менты приехали через час.", true},
      {"Он бухал всю неделю.", true},
      {"Какая хрень!", true},
      {"Фильм оказался полной фигней.", true},
      {"Ну ты и мудак.", true},
      {"Это пиздец.", true},
  };
  for (const auto& row : rows) EXPECT_EQ(s.Analyse(row.text).Slang, row.slang) << row.text;
}

// Subjects of economy, politics and science news are keywords, and nouns a
// reader writes in the plural come in the plural, not as a singular of the
// same spelling.
TEST(ShippedData, EconomyAndPluralNounsAreKeywords) {
  const Shipped& s = Shipped::Get();
  const struct {
    // An empty not_keyword means that the row has no wrong reading to rule out. Where it is set,
    // the spelling fits two lemmas: «деньги» can be read as деньги or as деньга, and only the
    // first may become a tag.
    std::string_view text, keyword, not_keyword;
  } rows[] = {
      {"Центробанк повысил ключевую ставку до 16 процентов.", "ставка", ""},
      {"Курс доллара вырос.", "доллар", ""},
      {"Евро подешевел к вечеру.", "евро", ""},
      {"Рубль укрепился к вечеру торгов.", "рубль", ""},
      {"На выборах в парламент победила оппозиция.", "выборы", "выбор"},
      {"Результаты выборов объявят завтра.", "выборы", "выбор"},
      {"Переговоры о перемирии продолжатся.", "переговоры", ""},
      {"Деньги поступили на счета.", "деньги", "деньга"},
      {"Академия подвела итоги года в науке.", "наука", ""},
  };
  for (const auto& row : rows) {
    const StateResult r = s.Analyse(row.text);
    EXPECT_TRUE(Has(r.Tags, row.keyword)) << row.text << ": " << ::testing::PrintToString(r.Tags);
    if (!row.not_keyword.empty()) {
      EXPECT_FALSE(Has(r.Tags, row.not_keyword)) << row.text;
    }
  }
}

}  // namespace
}  // namespace lexora::miner
