#ifndef LEXORA_TESTS_HTTP_FIXTURE_DATA_H_
#define LEXORA_TESTS_HTTP_FIXTURE_DATA_H_

// Small resource texts for the fixture service (fixture_service_main.cc): a
// handful of words, places, organisations and people, and two classifier
// models with one evidence token each, so that the analysis of the document
// below is known exactly.

#include <string_view>

namespace lexora::testing::fixture {

struct ModelTexts {
  std::string_view categories, documents, phrases, meta;
};

inline constexpr std::string_view kForms =
    "москва москвы москве москву москвой\n"
    "газпром газпрома газпрому газпроме газпромом\n"
    "берлин берлина берлине\n"
    "россия россии россию\n";

// Keyword forms ("+"), labels ("=") and the slang mark ("!").
inline constexpr std::string_view kSchema =
    "москва +москва =гео\n"
    "берлин +берлин =гео\n"
    "тверь +тверь =гео\n"
    "россия +россия =страна\n"
    "газпром +газпром =орг\n"
    "иван_петров +иван_петров =лицо\n"
    "футбол +футбол\n"
    "блин +блин !\n";

inline constexpr std::string_view kStemFixed = "футбол\nматчи матч\n";
inline constexpr std::string_view kStemSuffix = "ая _\nие _\n";
inline constexpr std::string_view kStop = "и в из а\n";
inline constexpr std::string_view kSequence = "";
// Тверь has no coordinates.
inline constexpr std::string_view kGazetteer =
    "москва 55.75 37.625\n"
    "берлин 52.5 13.375\n";

// One evidence token each: "футбол" for the document categories, "хорош"
// (the stem of "хорошая") for the sentiment.
inline constexpr ModelTexts kCategories = {
    .categories = "спорт 10\nсельское_хозяйство 5\n",
    .documents = "d1 1\nd2 1\n",
    .phrases = "футбол спорт:3 сельское_хозяйство:1\n",
    .meta = "documents_total 4\nphrases_total 9\n",
};
inline constexpr ModelTexts kSentiment = {
    .categories = "positive 10\nnegative 5\n",
    .documents = "d 1\n",
    .phrases = "хорош positive:1 negative:3\n",
    .meta = "documents_total 1\n",
};

}  // namespace lexora::testing::fixture

#endif  // LEXORA_TESTS_HTTP_FIXTURE_DATA_H_
