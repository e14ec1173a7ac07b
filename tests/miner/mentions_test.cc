// Where the miner finds the listed names: every match of every name, as
// bytes of the title or the content it read.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "miner/miner.h"
#include "tests/miner/stores.h"

namespace lexora::miner {
namespace {

constexpr std::string_view kForms =
    "москва москвы москве москву\n"
    "путин путина путину\n"
    "газпром газпрома газпромом\n";
// Synonyms, a surname alone and a name of several words.
constexpr std::string_view kSchema =
    "москва +москва =гео\n"
    "россия +россия =страна\n"
    "рф +россия =страна\n"
    "путин +владимир_путин =лицо\n"
    "владимир_путин +владимир_путин =лицо\n"
    "газпром +газпром =орг\n"
    "ростов-на-дону +ростов-на-дону =гео\n";

class MentionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stores_ = BuildStores(kForms, kSchema);
    ASSERT_NE(stores_.index, nullptr);
    const auto none = [](std::string_view, std::vector<CatRecord>*) { return util::Status::Ok(); };
    analysers_ = {none, none, [this](std::string_view) { return lang_; }};
  }

  Output Run(const std::string& title, const std::string& content, bool mentions = true) {
    Input in;
    in.Name = title;
    in.Content = content;
    in.Mentions = mentions;
    Output out;
    EXPECT_TRUE(Miner::New(stores_.forms, stores_.schema(), analysers_)->Process(in, &out).ok());
    return out;
  }

  // "name=cut@field:byte" of each mention.
  static std::string Dump(const Output& out, const std::string& title, const std::string& content) {
    std::string s;
    for (const Mention& m : out.Mentions) {
      const std::string& field = m.field == 0 ? title : content;
      if (!s.empty()) s += " | ";
      s += m.name + "=" + field.substr(m.begin, m.end - m.begin) + "@" + std::to_string(m.field) +
           ":" + std::to_string(m.begin);
    }
    return s;
  }

  Stores stores_;
  Analysers analysers_;
  std::string lang_ = "ru";
};

TEST_F(MentionsTest, EveryMatchOfEveryListedName) {
  struct Row {
    std::string title, content, want;
  };
  const std::vector<Row> rows = {
      {"Путин в Москве", "Владимир Путин и РФ.",
       "владимир путин=Путин@0:0 | москва=Москве@0:14 | владимир путин=Владимир Путин@1:0 | "
       "россия=РФ@1:31"},
      // Case, ё, quotes and hyphens as the tokenizer reads them.
      {"", "«ГАЗПРОМА» в Ростове-на-Дону? Нет, в РОСТОВ-НА-ДОНУ и Москву",
       "газпром=ГАЗПРОМА@1:2 | ростов-на-дону=РОСТОВ-НА-ДОНУ@1:65 | москва=Москву@1:95"},
      // Invalid bytes and astral characters before a name.
      {"\xFF😀 Путину", "", "владимир путин=Путину@0:6"},
      // Words of a name joined across punctuation are not the name.
      {"", "Владимир, Путин", "владимир путин=Путин@1:18"},
  };
  for (const Row& r : rows) {
    const Output out = Run(r.title, r.content);
    EXPECT_EQ(Dump(out, r.title, r.content), r.want) << r.title << " . " << r.content;
    // Every listed name has a mention of its kind.
    for (const auto& [list, kind] : {std::pair{&out.People, NameKind::kPerson},
                                     {&out.Org, NameKind::kOrg},
                                     {&out.Countries, NameKind::kCountry},
                                     {&out.Geo, NameKind::kPlace}}) {
      for (const std::string& name : *list) {
        EXPECT_TRUE(std::any_of(out.Mentions.begin(), out.Mentions.end(), [&](const Mention& m) {
          return m.name == name && m.kind == kind;
        })) << name;
      }
    }
  }
}

TEST_F(MentionsTest, OnlyWhenAskedForAndOnlyForRussian) {
  EXPECT_TRUE(Run("Москва", "Россия", false).Mentions.empty());
  lang_ = "de";
  EXPECT_TRUE(Run("Москва", "Россия").Mentions.empty());
  lang_ = "??";
  EXPECT_EQ(Run("Москва", "Россия").Mentions.size(), 2u);
}

TEST_F(MentionsTest, AHostileTextKeepsTheFirstThousandOfAName) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "Москва Путин ";
  const Output out = Run("", content);
  ASSERT_EQ(out.Mentions.size(), 2 * State::kMaxSpansPerName);
  EXPECT_EQ(out.Mentions.back().begin, 999u * 24 + 13);
}

}  // namespace
}  // namespace lexora::miner
