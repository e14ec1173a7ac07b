/*
 * Checks the path from raw text to the fetcher's tokens: the tokenizer splits the text, the
 * stemmer replaces words, and the two lists decide which neighbouring words are joined with "_".
 * Most tests render the whole token stream as one string and compare it with a table or a literal.
 * The others check how New reports a missing argument or a tokenizer error, and what happens at
 * the end of the stream and on Close.
 */
#include "classify/fetcher.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/classify/fakes.h"
#include "text/reader.h"
#include "text/tokenizer.h"

namespace lexora::classify {
namespace {

using testing::Dump;
using testing::FixtureStemmer;
using testing::Gzip;
using testing::SetStore;

// Where several arguments are missing, the message names the first in the order source, sequence
// list, stop list.
TEST(Fetcher, NewChecksArgumentsInOrder) {
  const SetStore list({});
  const FixtureStemmer stemmer;
  const struct {
    bool source, seq, stop;
    std::string want;
  } rows[] = {
      {false, false, false, "invalid input"},
      {false, true, true, "invalid input"},
      {true, false, false, "invalid sequence storage"},
      {true, false, true, "invalid sequence storage"},
      {true, true, false, "invalid stop storage"},
      {true, true, true, ""},
  };
  for (const auto& row : rows) {
    text::StringReader reader("a");
    NewFetcherResult made = Fetcher::New(row.source ? &reader : nullptr, row.seq ? &list : nullptr,
                                         row.stop ? &list : nullptr, stemmer.Processor());
    EXPECT_EQ(made.status.message(), row.want) << row.source << row.seq << row.stop;
    // A fetcher comes back exactly when the message is empty.
    EXPECT_EQ(made.fetcher == nullptr, !row.want.empty()) << row.source << row.seq << row.stop;
  }
}

struct Row {
  std::string name;
  std::string text;
  std::string want;
};

TEST(Fetcher, Tokens) {
  // The entry of eleven words is one longer than the window, so it can never match, while the one
  // of ten words just fits.
  const SetStore seq({"нью_йорк", "нью_йорк_сити_холл", "a_b", "b_c_d",
                      "w1_w2_w3_w4_w5_w6_w7_w8_w9_w10", "x1_x2_x3_x4_x5_x6_x7_x8_x9_x10_x11"});
  const SetStore stop({"по_крайней_мере", "a_b_c", "и"}, /*stop=*/true);
  // Length is decided before the list: for "a b c" the stop entry "a_b_c" wins over the sequence
  // "a_b". Matching starts at the first word of the window, and joined words are used up: in "x a
  // b c d" the token "a_b_c" takes "b" and "c", so "b_c_d" cannot match any more.
  const Row rows[] = {
      {"empty text", "", ""},
      {"three plain words", "один два три", "один|два|три"},
      {"sequence", "нью йорк сити", "нью_йорк|сити"},
      {"longest expression wins", "нью йорк сити холл", "нью_йорк_сити_холл"},
      {"two-word stop expression", "он по крайней мере прав", "он|по_крайней_мере|прав"},
      {"longer stop expression beats shorter sequence", "a b c", "a_b_c"},
      {"runs that overlap go left to right", "x a b c d", "x|a_b_c|d"},
      {"single stop words are not grouped", "и и", "и|и"},
      {"expression of ten words", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11",
       "w1_w2_w3_w4_w5_w6_w7_w8_w9_w10|w11"},
      {"no expression beyond ten words", "x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 x11",
       "x1|x2|x3|x4|x5|x6|x7|x8|x9|x10|x11"},
      // The stop list accepts any text with "@" or ":", so a join of the whole
      // window holding such a word comes out as one token.
      {"colon swallows the window", "a 10:30 b", "a_10:30_b"},
      {"at sign swallows the window", "x y me@host z", "x_y_me@host_z"},
      {"lone colon word", "10:30", "10:30"},
      {"window of ten with a colon", "1 2 3 4 5 6 7 8 9 x@y 11 12", "1_2_3_4_5_6_7_8_9_x@y|11|12"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Dump(row.text, seq, stop), row.want) << row.name;
  }
}

TEST(Fetcher, StemsBeforeMatching) {
  // "мы" stems to the empty string (the whole word is a suffix to remove),
  // so it enters the window unchanged.
  const FixtureStemmer stemmer("йорке йорк\nкошки кошк кошка\n", "мы _\n");
  // A word with two stems enters the window as one word, "кошк|кошка", so a list entry has to
  // spell out both stems to match.
  const SetStore seq({"нью_йорк", "кошк|кошка_мы"});
  const SetStore stop({}, true);
  // The hyphenated name is one word here, so it is never joined with "_" and misses the entry
  // "нью_йорк", which the two separate words below do match.
  EXPECT_EQ(Dump("в Нью-Йорке", seq, stop, stemmer), "в|нью-йорк");  // hyphen rule
  EXPECT_EQ(Dump("в нью йорке", seq, stop, stemmer), "в|нью_йорк");
  EXPECT_EQ(Dump("Кошки", seq, stop, stemmer), "кошк|кошка");
  // The join of all three words is no entry, so the first two match and the second "мы" is left to
  // stand alone.
  EXPECT_EQ(Dump("кошки мы мы", seq, stop, stemmer), "кошк|кошка_мы|мы");
}

// The tokenizer under the fetcher: punctuation marks are tokens too, and a
// gzip stream is read through.
TEST(Fetcher, ReadsThroughTheTokenizer) {
  const SetStore seq({"нью_йорк"});
  const SetStore stop({}, true);
  // Marks take places in the window like words, so an expression matches only where no mark stands
  // between its words.
  EXPECT_EQ(Dump("Нью Йорк, сити!", seq, stop), "нью_йорк|,|сити|!");
  const std::string gz = Gzip("нью йорк сити");
  text::StringReader reader(gz);
  const FixtureStemmer stemmer;  // outlives the fetcher, which stems with its tables
  NewFetcherResult made = Fetcher::New(&reader, &seq, &stop, stemmer.Processor());
  ASSERT_NE(made.fetcher, nullptr) << made.status.message();
  EXPECT_EQ(made.fetcher->Token(), "нью_йорк");
  EXPECT_EQ(made.fetcher->Token(), "сити");
  EXPECT_EQ(made.fetcher->Token(), std::nullopt);
  made.fetcher->Close();
  made.fetcher->Close();  // a second Close is harmless
}

TEST(Fetcher, TokenizerErrorIsPassedOn) {
  const SetStore list({});
  const std::string broken = "\x1f\x8b\x01\x00";  // gzip signature, broken header
  // The expected message is taken from the tokenizer itself, which keeps the test free of its
  // wording.
  const text::NewTokenizerResult want = text::Tokenizer::New(std::string_view(broken));
  // Without this check, two empty messages would count as equal.
  ASSERT_FALSE(want.status.ok());
  text::StringReader reader(broken);
  const FixtureStemmer stemmer;
  NewFetcherResult made = Fetcher::New(&reader, &list, &list, stemmer.Processor());
  EXPECT_EQ(made.fetcher, nullptr);
  EXPECT_EQ(made.status.message(), want.status.message());
}

}  // namespace
}  // namespace lexora::classify
