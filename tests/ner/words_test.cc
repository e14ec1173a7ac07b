#include "ner/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexora::ner {
namespace {

// Writes each word as lower@begin-end, where end is one past the last byte.
std::string Show(std::string_view text) {
  std::vector<Word> words;
  Split(text, words);
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += " ";
    out += w.lower + "@" + std::to_string(w.begin) + "-" + std::to_string(w.end);
  }
  return out;
}

TEST(WordsTest, SplitsWithOffsetsAndLowerCase) {
  struct Row {
    std::string text, want;
  };
  // «Ёлкин» is five letters and ten bytes, and two spaces put the next word at 12. Invalid bytes
  // make no word but still count, so «Иван» after two of them starts at 2.
  const std::vector<Row> rows = {
      {"Жан-Поль Сартр", "жан-поль@0-15 сартр@16-26"},
      {"В.В. Путин", "в.в@0-5 .@5-6 путин@7-17"},
      {"«Эхо Москвы»", "«@0-2 эхо@2-8 москвы@9-21 »@21-23"},
      {"NEWSru.com, O'Neil", "newsru.com@0-10 ,@10-11 o'neil@12-18"},
      {"Ёлкин  ёж", "елкин@0-10 еж@12-16"},
      {"a -b- c", "a@0-1 -@2-3 b@3-4 -@4-5 c@6-7"},
      {"\xff\xfeИван", "иван@2-10"},
  };
  for (const auto& row : rows) EXPECT_EQ(Show(row.text), row.want) << row.text;
}

TEST(WordsTest, FlagsCaseSentenceStartAndQuotes) {
  std::vector<Word> words;
  Split("Он сказал. Иван и МИД «Газпром нефть» В. Путин", words);
  std::vector<Word> initials;
  Split("В.В. Путин", initials);
  EXPECT_TRUE(initials[0].flags & kSingle);
  EXPECT_FALSE(initials[2].flags & kSentence);
  // Fatal, since the checks below index up to words[12].
  ASSERT_EQ(words.size(), 13u);
  EXPECT_TRUE(words[0].flags & kSentence);   // Он
  EXPECT_FALSE(words[1].flags & kSentence);  // сказал
  EXPECT_TRUE(words[3].flags & kSentence);   // Иван
  EXPECT_TRUE(words[3].flags & kTitle);
  EXPECT_TRUE(words[4].flags & kLower);      // и
  EXPECT_TRUE(words[5].flags & kUpper);      // МИД
  EXPECT_TRUE(words[7].flags & kQuoted);     // Газпром
  EXPECT_TRUE(words[8].flags & kQuoted);     // нефть
  EXPECT_FALSE(words[10].flags & kQuoted);   // В
  EXPECT_TRUE(words[10].flags & kSingle);
  EXPECT_FALSE(words[12].flags & kSentence);  // Путин after an initial
  EXPECT_EQ(LastChars("путина", 3), "ина");
  EXPECT_EQ(FirstChars("путина", 2), "пу");
  EXPECT_EQ(CharCount("путин"), 5u);
}

// The trained model stores hashes of forms and features, and the corpora's
// splits hang on the id hash: a change to any of them must fail here,
// not leave the tagger reading a model whose keys it does not make.
TEST(WordsTest, HashesAreTheOnesTheModelAndTheSplitsStore) {
  struct Row {
    std::string_view form;
    std::uint64_t want;
  };
  const std::vector<Row> rows = {
      {"", 0x42bc986dc5eec4d3ull},
      {"и", 0xd926bc0358463494ull},
      {"путин", 0x42da1dd940e1e5dbull},
      {"администрации", 0x7a24c1458faf0fd2ull},
  };
  for (const auto& row : rows) EXPECT_EQ(FormHash(row.form), row.want) << row.form;
  EXPECT_EQ(Mix(1, 2), 0xdaa66d2c7ddf743eull);
  EXPECT_EQ(Hash("held-out:"), 0x8c410c223312e6dbull);
}

}  // namespace
}  // namespace lexora::ner
