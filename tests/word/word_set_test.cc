#include "word/word_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_FALSE(sequence::Load({}, set).ok());
  EXPECT_TRUE(set.Contains("а_б"));
  const auto gz = testing::Gzip("x y");
  EXPECT_FALSE(stop::Load(gz, {}, set).ok());
  EXPECT_FALSE(stop::Load({}, gz, set).ok());
  EXPECT_TRUE(set.Contains("а_б"));
  ASSERT_TRUE(stop::Load(gz, testing::Gzip("Z"), set).ok());
  EXPECT_TRUE(set.Contains("x") && set.Contains("z") && set.Contains("42"));
  EXPECT_FALSE(set.Contains("а_б"));
}

// The filter in front of the tables may say "maybe" for a string never
// added, but never "no" for one that was: strings of every length up to 40
// bytes, sharing heads and tails, in filters sized right and far too small.
TEST(KeyFilterTest, NeverMissesAnAddedString) {
  EXPECT_FALSE(KeyFilter().MayContain(""));
  EXPECT_FALSE(KeyFilter().MayContain("слово"));
  std::vector<std::string> strings;
  for (int len = 0; len <= 40; ++len) {
    for (int v = 0; v < 50; ++v) {
      std::string s(static_cast<std::size_t>(len), 'a');
      if (len > 0) s[static_cast<std::size_t>(v) % s.size()] = static_cast<char>('b' + v % 20);
      strings.push_back(s);
      strings.push_back("приставка_" + s + "_окончание");
    }
  }
  for (const std::size_t room : {strings.size(), std::size_t{10}}) {
    KeyFilter filter(room);
    for (const auto& s : strings) filter.Add(s);
    for (const auto& s : strings) ASSERT_TRUE(filter.MayContain(s)) << s << " room " << room;
  }
  // A set large enough that its filter turns most strings away keeps every entry.
  const WordSet set = [&] {
    std::string text;
    for (const auto& s : strings) text += s + "\n";  // "" makes no field: not an entry
    return sequence::ReadData(text);
  }();
  for (const auto& s : strings) {
    ASSERT_EQ(set.Contains(s), !s.empty()) << s;
    ASSERT_TRUE(set.Extends("приставка")) << s;
  }
  EXPECT_FALSE(set.Contains("приставка"));
  EXPECT_FALSE(set.Extends("окончание"));
}

// Follows: true for every piece after a "_" of an entry (its last piece,
// or one between two "_"), false for a first piece or a word in no entry;
// a word holding "_" may be split otherwise inside an entry, so it is
// always true. The stop lists' handles also say true for a word they
// absorb.
TEST(WordSetTest, Follows) {
  const WordSet set = sequence::ReadData("в_течение_года нью_йорк foo_bar_a одно\n");
  const struct {
    std::string_view word;
    bool want;
  } rows[] = {
      {"течение", true}, {"года", true},  {"йорк", true},  {"bar", true},    {"a", true},
      {"в", false},      {"нью", false},  {"foo", false},  {"одно", false},  {"течение_года", true},
      {"x_y", true},     {"", false},     {"течени", false},
  };
  for (const auto& row : rows) EXPECT_EQ(set.Follows(row.word), row.want) << row.word;

  internal::ModuleStop() = StopSet("по_делу");
  internal::ModuleSequence() = sequence::ReadData("по_делу");
  const stop::Storage stop;
  const sequence::Storage seq;
  EXPECT_TRUE(stop.Follows("делу") && seq.Follows("делу"));
  EXPECT_FALSE(stop.Follows("по") || seq.Follows("по"));
  EXPECT_TRUE(stop.Follows("a@b") && stop.Follows("10:30"));
  EXPECT_FALSE(seq.Follows("a@b"));
  internal::ModuleStop() = WordSet();
  internal::ModuleSequence() = WordSet();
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
