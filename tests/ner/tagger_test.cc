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
// Checks the name tagger and the steps around it at three depths. Whole sentences go through Tag
// and Normalise and come back as short strings. The merge, body and refine rules get spans placed
// by hand, so their rows do not hang on what Tag finds. Small model texts built in place test how
// thresholds, heads and weights are read. Spans carry both word indexes and byte offsets, so a
// text must be split into words before spans over it can be made or used.
const Stores& Shipped() { return shipped::Get(); }

class NerTest : public ::testing::Test {
 protected:
  // The loaded flag joins four loads with &&, so one failure fails the suite here. It does not say
  // whether the model holds trained weights; tests that call Tag look at Default().empty()
  // themselves and skip.
  static void SetUpTestSuite() { ASSERT_TRUE(Shipped().loaded); }
  static const Model& Default() { return Shipped().model; }
  // Builds a new finder for each call over the stores that the process shares. Callers that use
  // its tagger or namer over several statements keep the finder in a named variable, so that it
  // outlives them.
  static Finder MakeFinder() {
    const Stores& s = Shipped();
    return Finder(s.model, s.forms, word::Schema(s.schema), s.gazetteer);
  }
  // The tagger's names of a text, each as "PER:name" (ORG, LOC; a country is CTRY).
  static std::string Tagged(std::string_view text) {
    const Finder f = MakeFinder();
    std::vector<Word> words;
    std::vector<Span> spans;
    // The spans index into words, so Normalise below must be given the same vector that Tag
    // filled.
    f.tagger().Tag(text, words, spans);
    std::string out;
    for (const Span& s : spans) {
      // Only a starting value: Normalise gets the address and can report which list the name
      // belongs to.
      List list = List::kPeople;
      const std::string name = f.namer().Normalise(words, s, &list);
      // The span's type is asked before the list, so CTRY can appear only for a span that is
      // neither a person nor an organisation.
      const char* kind = s.type == Type::kPerson         ? "PER"
                         : s.type == Type::kOrganisation ? "ORG"
                         : list == List::kCountries      ? "CTRY"
                                                         : "LOC";
      // The separator goes before each name but the first, in the order of the spans: "ORG:bp;
      // PER:роберт дадли; LOC:лондон". The kind is written even if the name is empty, so an empty
      // result means that no span was tagged.
      out += (out.empty() ? "" : "; ") + std::string(kind) + ":" + name;
    }
    return out;
  }
};

TEST_F(NerTest, TagsFixedSentences) {
  // The wanted names come from trained weights, so without a model the rows would say nothing
  // about the code.
  if (Default().empty()) GTEST_SKIP() << "no trained model in data/ner.gz";
  struct Row {
    std::string text, want;
  };
  // The wanted strings pin the whole path from tagging to normalising, and so depend on the
  // shipped data as well as on the code. Names come back in lower case and without quotes or
  // initials: "В. В. Путин" gives "путин". Some bodies keep the case they were written in, as
  // "брукхейвенской национальной лаборатории" does. An empty string wants no name at all.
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
      // Bodies named by the nouns that head them.
      {"Министерство внутренних дел Пакистана заявило о гибели боевиков.",
       "ORG:министерство внутренних дел пакистана"},
      {"Учёные Брукхейвенской национальной лаборатории открыли частицу.",
       "ORG:брукхейвенской национальной лаборатории"},
      {"Лидер партии «Новые правые» выступил в парламенте.", "ORG:новые правые"},
      {"Об этом сообщает NEWSru.com.", "ORG:newsru.com"},
      {"Гробница Тутмоса III найдена в Луксоре.", "PER:тутмос iii; LOC:луксор"},
      {"Власти США заявили об угрозе.", "ORG:власть сша"},
  };
  for (const auto& row : rows) EXPECT_EQ(Tagged(row.text), row.want) << row.text;
}

// Spans given by hand: "PER 0 2" is a person over words 0 and 1.
struct HandSpan {
  Type type;
  // Word indexes, with last one past the end. It must be at least 1, because MergeRules reads
  // words[last - 1] for the end offset.
  std::size_t first, last;
};

// Tag is not run here, so the test needs no trained model and does not skip.
TEST_F(NerTest, MergeRules) {
  struct Row {
    std::string what;
    std::string text;
    std::vector<HandSpan> spans;
    // The lists before the merge. The braces of a NameLists are filled in the order people, org,
    // countries, geo.
    NameLists schema;
    NameLists want;
  };
  const auto per = Type::kPerson, org = Type::kOrganisation, loc = Type::kPlace;
  // The texts put spaces around most punctuation, which makes the word indexes easy to count.
  // Quotes are words too: in the row with «Альфа-Групп» the marks are words 3 and 5, so the span 3
  // to 6 takes them in, yet the wanted name has none. Where a row wants two new names they stand
  // in alphabetical order, not in the order of the text.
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
      {"a ruler's name with its number, in the nominative",
       "Гробница Тутмоса III и Павел VI .",
       {{per, 1, 3}, {per, 4, 6}},
       {},
       {{"павел vi", "тутмос iii"}, {}, {}, {}}},
      {"a body that the schema knows as a country or place is that",
       "США и Москва заявили .",
       {{org, 0, 1}, {org, 2, 3}},
       {},
       {{}, {}, {"сша"}, {"москва"}}},
  };
  const Finder f = MakeFinder();
  for (const auto& row : rows) {
    std::vector<Word> words;
    Split(row.text, words);
    std::vector<Span> spans;
    for (const auto& h : row.spans) {
      // Must come before the next line, which indexes words by this range. A wrong index in a row
      // ends the test here instead of reading past the vector.
      ASSERT_LE(h.last, words.size()) << row.what;
      // The byte range runs from the start of the first word to the end of the last. In "из Дании
      // в Вену" the span over word 1 gets bytes 5 to 15, as each Cyrillic letter takes two bytes.
      spans.push_back({h.type, h.first, h.last, words[h.first].begin, words[h.last - 1].end});
    }
    // Merge changes the lists in place, so it works on a copy and the row stays as written.
    NameLists lists = row.schema;
    std::vector<Mention> added;
    f.namer().Merge(words, spans, lists, &added);
    EXPECT_EQ(lists.people, row.want.people) << row.what;
    EXPECT_EQ(lists.org, row.want.org) << row.what;
    EXPECT_EQ(lists.countries, row.want.countries) << row.what;
    EXPECT_EQ(lists.geo, row.want.geo) << row.what;
    // Only the bounds are checked here: a mention is not empty and lies inside the text.
    // MentionsKeepTheBytesOfTheText compares the exact bytes.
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
  // Words 1 and 2 are the name, so the span covers bytes 11 to 36, past "Вчера" and its space.
  const std::vector<Span> spans = {{Type::kPerson, 1, 3, words[1].begin, words[2].end}};
  NameLists lists;
  std::vector<Mention> added;
  // The temporary finder lives until the end of this statement, which is long enough for the call.
  // The lists start empty, so the name is new and must be reported in added.
  MakeFinder().namer().Merge(words, spans, lists, &added);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "андрей пургин");
  // The mention's name is normalised, but its offsets point into the text as written, capitals
  // included.
  EXPECT_EQ(text.substr(added[0].begin, added[0].end - added[0].begin), "Андрей Пургин");
}

TEST_F(NerTest, WeakNamesFallBelowTheScoreThreshold) {
  // The thresholds of the model text: broken records leave a type without one.
  const Model m = Model::Build("S 0 -5\nS 2 9216\nS 3 7\nS 1 x\nS 1\n");
  EXPECT_EQ(m.MinScore(Type::kPerson), -5.0f);
  EXPECT_EQ(m.MinScore(Type::kPlace), 9216.0f);
  // Records 0 and 2 set the person's and the place's thresholds above. Neither record for 1
  // carries a number, so organisations keep a minimum far below the scores that names get. These
  // checks read a model built in place and so come before the skip.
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
    // The scores run parallel to the spans: scores[i] belongs to scored[i].
    tagger.TagScored(text, words, scored, scores);
    tagger.Tag(text, words, kept);
    // Walks through kept while i walks through scored. If the first and third of three scored
    // names pass, kept[0] is compared with scored[0] and kept[1] with scored[2]. This holds only
    // while both calls give names in the same order.
    std::size_t k = 0;
    for (std::size_t i = 0; i < scored.size(); ++i) {
      // A score equal to the threshold is not skipped: such a name must be in kept.
      if (scores[i] < Default().MinScore(scored[i].type)) continue;
      // Stops before kept[k] is read past its end, which would happen if Tag dropped a name that
      // passes.
      ASSERT_LT(k, kept.size()) << text;
      EXPECT_EQ(kept[k].begin, scored[i].begin) << text;
      EXPECT_EQ(kept[k].end, scored[i].end) << text;
      ++k;
    }
    // Catches the opposite case, names that Tag kept although their score is too low.
    EXPECT_EQ(k, kept.size()) << text;
  }
}

// Spans given by their words' text (the first occurrence), and spans shown
// as "ORG:as written".
struct Given {
  Type type;
  std::string text;
};

// Turns pieces of the text into spans by finding their bytes and then the words inside them. The
// spans keep the order of the given pieces, so rows list them as they stand in the text.
std::vector<Span> SpansOf(const std::string& text, const std::vector<Word>& words,
                          const std::vector<Given>& given) {
  std::vector<Span> spans;
  for (const Given& g : given) {
    const std::size_t at = text.find(g.text);
    EXPECT_NE(at, std::string::npos) << g.text;
    // ASSERT macros return without a value and cannot be used in a function that returns one, so a
    // missing piece is reported above and then left out.
    if (at == std::string::npos) continue;
    // Starts with an empty word range, first at the end and last at 0, which the loop narrows to
    // the words found. For "Пакистана" in "Министерство внутренних дел Пакистана заявило." it
    // becomes 3 to 4.
    Span s{g.type, words.size(), 0, at, at + g.text.size()};
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Only words that lie wholly inside the piece count. A piece that cuts through a word leaves
      // that word out, so the pieces in rows should begin and end at word edges.
      if (words[i].begin >= s.begin && words[i].end <= s.end) {
        s.first = std::min(s.first, i);
        s.last = i + 1;
      }
    }
    spans.push_back(s);
  }
  return spans;
}

// Prints the bytes between begin and end, not the words between first and last, so a step that
// moves a span must move its offsets too. Unlike Tagged it normalises nothing: case and quotes
// stay, as in "ORG:партии «Новые правые", where the closing quote is outside the span. Overlapping
// spans are each printed in full.
std::string Show(const std::string& text, const std::vector<Span>& spans) {
  std::string out;
  for (const Span& s : spans) {
    const char* kind = s.type == Type::kPerson         ? "PER"
                       : s.type == Type::kOrganisation ? "ORG"
                                                       : "LOC";
    out += (out.empty() ? "" : "; ") + std::string(kind) + ":" +
           text.substr(s.begin, s.end - s.begin);
  }
  return out;
}

struct SpanRow {
  std::string name, text;
  std::vector<Given> spans;
  std::string want;  // the spans after
};

// Runs one step over the given spans of each row and compares the spans after.
template <class Step>
void Check(const std::vector<SpanRow>& rows, Step step) {
  for (const SpanRow& r : rows) {
    std::vector<Word> words;
    Split(r.text, words);
    std::vector<Span> spans = SpansOf(r.text, words, r.spans);
    // The step changes the spans in place; it may add, stretch, retype or drop them.
    step(words, spans);
    EXPECT_EQ(Show(r.text, spans), r.want) << r.name;
  }
}

// A lexicon of heads, each form a line as the trainer writes them, and one
// country: the rules, not the trained model, are tested.
const Model& Heads() {
  // Built at the first call and kept for the whole process, so the returned reference stays valid
  // for the taggers made from it. The text holds lexicon lines only, with no weights and no
  // thresholds.
  static const Model heads = [] {
    std::string text;
    // Each entry is one inflected form in lower case, not a lemma: "комитет" and "комитета" stand
    // apart. A new row whose head is in another case may need its form added here.
    for (const char* form :
         {"министерство", "администрации", "служб", "театра", "партии", "завода", "правительство",
          "правительства", "комитет", "комитета", "лаборатории", "совет", "компания",
          "министерству"}) {
      text += std::string("L ") + form + " " + std::to_string(kOrgHead) + "\n";
    }
    // Serves the rows with "украинское правительство" and "украинская компания". Other countries,
    // such as Пакистан, are not in this lexicon and reach the step as given place spans.
    text += "L украина " + std::to_string(kCountry) + "\n";
    return Model::Build(text);
  }();
  return heads;
}

TEST_F(NerTest, BodiesFromTheNounsThatHeadThem) {
  const Tagger tagger(Heads(), Shipped().forms);
  // A name that begins with "..." goes on from the row above it. Rows without given spans want
  // bodies found from the words alone. A place that ends a body keeps its own span after it, so
  // "Пакистана" is shown twice in the first row. An empty want means that the given span is
  // dropped or that no body is made.
  const std::vector<SpanRow> rows = {
      {"a head with oblique words before a place", "Министерство внутренних дел Пакистана заявило.",
       {{Type::kPlace, "Пакистана"}},
       "ORG:Министерство внутренних дел Пакистана; LOC:Пакистана"},
      {"a head right before a place", "Он встретился с главой администрации США вчера.",
       {{Type::kPlace, "США"}}, "ORG:администрации США; LOC:США"},
      {"adjectives before the head", "Отчёт разведывательных служб Пакистана готов.",
       {{Type::kPlace, "Пакистана"}}, "ORG:разведывательных служб Пакистана; LOC:Пакистана"},
      {"a preposition ends the body", "Рабочие завода в Москве бастуют.",
       {{Type::kPlace, "Москве"}}, "LOC:Москве"},
      {"a verb ends the body", "Правительство просит Москву помочь.",
       {{Type::kPlace, "Москву"}}, "LOC:Москву"},
      {"a person's name is no body's", "Позиция администрации президента Обамы ясна.",
       {{Type::kPerson, "Обамы"}}, "PER:Обамы"},
      {"an organisation stays as tagged", "Пресс-служба завода Renault молчит.",
       {{Type::kOrganisation, "Renault"}}, "ORG:Renault"},
      {"a place whose words hold a head is a body", "Ремонт Большого театра закончен.",
       {{Type::kPlace, "Большого театра"}}, "ORG:Большого театра"},
      {"a head alone is no name", "Министерство молчит.", {{Type::kPlace, "Министерство"}}, ""},
      {"a body's name cut after its head goes on", "Доклад Комитета защиты журналистов вышел.",
       {{Type::kOrganisation, "Комитета"}}, "ORG:Комитета защиты журналистов"},
      {"... up to the words of the name", "Доклад Комитета по иностранным делам вышел.",
       {{Type::kOrganisation, "Комитета"}}, "ORG:Комитета по иностранным делам"},
      {"... or after the genitives after it", "Доклад Комитета защиты журналистов вышел.",
       {{Type::kOrganisation, "Комитета защиты"}}, "ORG:Комитета защиты журналистов"},
      {"... up to the place after them", "Письмо министерству торговли КНР ушло.",
       {{Type::kOrganisation, "министерству торговли"}, {Type::kPlace, "КНР"}},
       "ORG:министерству торговли КНР; LOC:КНР"},
      {"... and no further than a verb", "Комитет поддержал проект.",
       {{Type::kOrganisation, "Комитет"}}, ""},
      {"... nor into words of another case", "Правительство намерено помочь.",
       {{Type::kOrganisation, "Правительство"}}, ""},
      {"a head before a quoted name", "Лидер партии «Новые правые» выступил.", {},
       "ORG:партии «Новые правые"},
      {"a quoted name already tagged", "Лидер партии «Новые правые» выступил.",
       {{Type::kOrganisation, "Новые правые"}}, "ORG:Новые правые"},
      {"a quoted common phrase is no name", "Партия «за всё хорошее» выступила.", {}, ""},
      {"capitalised adjectives before a head", "Учёные Брукхейвенской национальной лаборатории.",
       {{Type::kPlace, "Брукхейвенской"}}, "ORG:Брукхейвенской национальной лаборатории"},
      {"... inside a sentence", "Вчера Стратегический совет собрался.", {},
       "ORG:Стратегический совет"},
      {"... not a common adjective that begins it", "Российская компания заявила.", {}, ""},
      {"a country's adjective before a state's body", "Деньги получило украинское правительство.",
       {}, "ORG:украинское правительство"},
      {"... but not before any head", "Деньги получила украинская компания.", {}, ""},
      {"a Latin name is the whole run of Latin words", "Партнёры World Fashion Channel молчат.",
       {{Type::kOrganisation, "Channel"}}, "ORG:World Fashion Channel"},
      {"... with its links and number", "Канал Committee to Protect Channel 4 закрыт.",
       {{Type::kOrganisation, "Protect"}}, "ORG:Committee to Protect Channel 4"},
      {"a web address is a site's body", "Об этом пишет NEWSru.com, т.е. сайт.", {},
       "ORG:NEWSru.com"},
      {"... but no part of a longer address", "Фото: pic.twitter.com/x, © zumapress.com.", {},
       ""},
      {"a body does not reach into the name before it",
       "Москва правительства Пакистана.", {{Type::kPlace, "Москва"}, {Type::kPlace, "Пакистана"}},
       "LOC:Москва; ORG:правительства Пакистана; LOC:Пакистана"},
  };
  Check(rows, [&](const std::vector<Word>& words, std::vector<Span>& spans) {
    tagger.Bodies(words, spans);
  });
}

TEST_F(NerTest, RefineCutsWhatANameNeverHolds) {
  const Tagger tagger(Heads(), Shipped().forms);
  // Refine works in both directions. It cuts "Власти Кипра уже" to "Власти Кипра", but stretches
  // "Национального" to "Национального фронта" and "Тутмоса" to "Тутмоса III". An empty want means
  // that the whole span goes.
  const std::vector<SpanRow> rows = {
      {"a body ends in no preposition", "Доклад Комитета по делам вышел.",
       {{Type::kOrganisation, "Комитета по"}}, "ORG:Комитета"},
      {"... nor particle", "Власти Кипра уже ответили.",
       {{Type::kOrganisation, "Власти Кипра уже"}}, "ORG:Власти Кипра"},
      {"a name cut after an adjective ends with the noun after it",
       "Основатель Национального фронта уехал.", {{Type::kOrganisation, "Национального"}},
       "ORG:Национального фронта"},
      {"... a place too", "Острова Карибского бассейна.", {{Type::kPlace, "Карибского"}},
       "LOC:Карибского бассейна"},
      {"... and without one it goes", "Он из Свободной.", {{Type::kPlace, "Свободной"}}, ""},
      {"lower-case edges of a place go", "Жители города Тулы.", {{Type::kPlace, "города Тулы"}},
       "LOC:Тулы"},
      {"... but the noun after a capitalised adjective stays", "Встреча в Белом доме.",
       {{Type::kPlace, "Белом доме"}}, "LOC:Белом доме"},
      {"... and ends a place cut after it", "Прогулка по Старому городу.",
       {{Type::kPlace, "Старому"}}, "LOC:Старому городу"},
      {"a ruler's number is part of the name", "Гробница Тутмоса III найдена.",
       {{Type::kPerson, "Тутмоса"}}, "PER:Тутмоса III"},
      {"... inside it too", "Правил Рамзес II.", {{Type::kPerson, "Рамзес II"}},
       "PER:Рамзес II"},
      {"lower-case Latin words make a sentence, not a name", "Он написал: why isn't the Senate "
       "looking.", {{Type::kOrganisation, "why isn't the Senate looking"}}, ""},
      {"... and so do the words around a Latin run", "Он написал: the Season was long.",
       {{Type::kOrganisation, "Season"}}, ""},
      {"other capitals split a person's name", "Сказал Иван Петров ТАСС.",
       {{Type::kPerson, "Иван Петров ТАСС"}}, "PER:Иван Петров"},
  };
  Check(rows, [&](const std::vector<Word>& words, std::vector<Span>& spans) {
    tagger.Refine(words, spans);
  });
}

// The weight table of a model text: every feature reads back its own
// weights, whether they sum to about 0 (the perceptron's) or not, in a full
// line or the spill table past it; a feature given twice keeps the weights
// given last; a feature the text lacks reads nothing.
TEST(ModelTest, EachFeatureReadsItsOwnWeights) {
  // A fixed seed makes the same keys and weights on each run, so a failure can be repeated. The
  // unsigned arithmetic below wraps around by definition.
  std::uint64_t rng = 12345;
  auto next = [&rng] {
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    return rng;
  };
  // Holds the weights written last for each key, which is what the model must give back.
  std::map<std::uint64_t, std::array<int, kTags>> want;
  std::string text;
  // Sixteen hex digits and the closing zero.
  char key[17];
  for (int i = 0; i < 3000; ++i) {
    // The lowest bit is set so that a key is never 0, since a line with key 0 is dropped.
    const std::uint64_t k = next() | 1;
    std::array<int, kTags> w{};
    // The shift leaves 24 bits, which fit an int without a sign, so each weight falls between
    // -2000 and 1999. The last tag is left for the sum below.
    for (int t = 0; t + 1 < kTags; ++t) w[t] = static_cast<int>(next() >> 40) % 4000 - 2000;
    // Zero sums, the rounding's -2 to 3, and some no code holds.
    int rest = i % 9 == 0 ? 30000 : static_cast<int>(i % 7) - 3;
    // Takes the other weights from the wanted sum, so that the last weight brings the line to it.
    for (int t = 0; t + 1 < kTags; ++t) rest -= w[t];
    // Keeps the last weight within 16 signed bits. If the wanted sum is 30000 and the others sum
    // to -4000, the last would be 34000 and becomes 32767; the line then misses its sum, but the
    // text and want still hold the same weights.
    w[kTags - 1] = std::clamp(rest, -32767, 32767);
    // Six of the 3000 keys are written twice, first with these weights and then with their own.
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
  // Keys are counted once, so the repeated lines and the two dropped ones must not add to the
  // size.
  EXPECT_EQ(m.size(), want.size());
  for (const auto& [k, w] : want) {
    // New sums for each feature, so that the scores are the weights of this one alone.
    Model::Sums sums;
    ASSERT_TRUE(m.Add(k, sums)) << k;
    std::array<float, kTags> got{};
    Model::Scores(sums, got.data());
    // Whole numbers of this size are exact in a float, so plain equality is right here.
    for (int t = 0; t < kTags; ++t) ASSERT_EQ(got[t], static_cast<float>(w[t])) << k << " tag " << t;
  }
  // Goes on with the same random sequence, which gives keys that are very unlikely to be in the
  // text. Looking each one up in want keeps the check right even if one is.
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
  // The pairs "рим", "рима" and "ан", "ана" differ in the same way, by one added letter, yet only
  // the longer pair is the same word. "москва" and "московский" share their beginning and still
  // count as two words.
  const std::vector<Row> rows = {
      {"путин", "путина", true},     {"захарова", "захаровой", true}, {"мария", "марии", true},
      {"дмитрий", "даниил", false},  {"ан", "ана", false},            {"рим", "рима", true},
      {"москва", "московский", false},
  };
  for (const auto& r : rows) EXPECT_EQ(SameWord(r.a, r.b), r.same) << r.a << " " << r.b;
}

}  // namespace
}  // namespace lexora::ner
