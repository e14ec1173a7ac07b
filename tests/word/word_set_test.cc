#include "word/word_set.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/res/gzip_fixture.h"
#include "word/internal.h"

namespace lexora::word {
namespace {

WordSet StopSet(std::string_view first, std::string_view second = "") {
  const std::string_view texts[] = {first, second};
  return stop::ReadData(texts);
}

TEST(StopTest, BuiltInEntries) {
  const WordSet set = StopSet("");
  for (std::string_view s : {"", "0", "9", "42", "99", "q", "z", "a", "ж", "а", "я", "й", "ъ"}) {
    EXPECT_TRUE(stop::Check(set, s)) << "«" << s << "»";
  }
  for (std::string_view s : {"100", "05", "00", "-1", "ё", "qq", "Q", "Ж", "жж", " "}) {
    EXPECT_FALSE(stop::Check(set, s)) << "«" << s << "»";
  }
  EXPECT_EQ(set.size(), 100u + 26 + 32 + 1);
}

TEST(StopTest, AtAndColonAlwaysStop) {
  const WordSet set = StopSet("");
  for (std::string_view s : {"10:30", "@", ":", "user@host", "a_b:", "x|@|y"}) {
    EXPECT_TRUE(stop::Check(set, s)) << s;
  }
}

TEST(StopTest, LinesAreLowerCasedAndSplit) {
  const WordSet set = StopSet("Из-за  ИЛИ\r\n\n  и\tВ\n", "второй\u00a0Текст");
  for (std::string_view s : {"из-за", "или", "и", "в", "второй", "текст"}) {
    EXPECT_TRUE(stop::Check(set, s)) << s;
  }
  for (std::string_view s : {"Из-за", "ИЛИ", "из-за  или", "Текст"}) {
    EXPECT_FALSE(stop::Check(set, s)) << s;
  }
}

TEST(SequenceTest, OnlyTheTextsEntries) {
  const WordSet empty = sequence::ReadData("");
  for (std::string_view s : {"", "0", "q", "нью_йорк"}) EXPECT_FALSE(empty.Contains(s)) << s;
  const WordSet set = sequence::ReadData("Нью_Йорк не_очень\n\nстарый_новый_год");
  for (std::string_view s : {"нью_йорк", "не_очень", "старый_новый_год"}) {
    EXPECT_TRUE(set.Contains(s)) << s;
  }
  EXPECT_FALSE(set.Contains("Нью_Йорк"));
  EXPECT_FALSE(set.Contains("10:30"));
}

TEST(WordSetLoadTest, ErrorsLeaveTheSetAlone) {
  WordSet set = sequence::ReadData("а_б");
  EXPECT_TRUE(sequence::Load({}, set));
  EXPECT_TRUE(set.Contains("а_б"));
  const auto gz = testing::Gzip("x y");
  EXPECT_TRUE(stop::Load(gz, {}, set));
  EXPECT_TRUE(stop::Load({}, gz, set));
  EXPECT_TRUE(set.Contains("а_б"));
  ASSERT_FALSE(stop::Load(gz, testing::Gzip("Z"), set));
  EXPECT_TRUE(set.Contains("x") && set.Contains("z") && set.Contains("42"));
  EXPECT_FALSE(set.Contains("а_б"));
}

// Each Storage handle reads its own module's set: the general and the
// sentiment lists share nothing.
TEST(StorageTest, HandlesReadTheirOwnLists) {
  internal::ModuleStop() = StopSet("общий");
  internal::ModuleTclassStop() = StopSet("оценочный");
  internal::ModuleSequence() = sequence::ReadData("общая_фраза");
  internal::ModuleTclassSequence() = sequence::ReadData("оценочная_фраза");
  const stop::Storage general_stop;
  const tclass::stop::Storage sentiment_stop;
  const sequence::Storage general_seq;
  const tclass::sequence::Storage sentiment_seq;
  const Store* stores[] = {&general_stop, &sentiment_stop, &general_seq, &sentiment_seq};
  const struct {
    std::string_view s;
    bool want[4];
  } rows[] = {
      {"общий", {true, false, false, false}},
      {"оценочный", {false, true, false, false}},
      {"общая_фраза", {false, false, true, false}},
      {"оценочная_фраза", {false, false, false, true}},
      {"42", {true, true, false, false}},
      {"a:b", {true, true, false, false}},
  };
  for (const auto& row : rows) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stores[i]->Check(row.s), row.want[i]) << row.s << " " << i;
  }
  internal::ModuleStop() = WordSet();
  internal::ModuleTclassStop() = WordSet();
  internal::ModuleSequence() = WordSet();
  internal::ModuleTclassSequence() = WordSet();
}

}  // namespace
}  // namespace lexora::word
