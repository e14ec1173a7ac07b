#include "miner/collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lexora::miner {
namespace {

using Strings = std::vector<std::string>;

// No corpus frequencies: no key is general, ties in text order.
const word::keyword_df::Table kNoCorpus;

// Pushes `key` once in each of `count` tacts.
void Count(Collector& c, const std::string& key, int count) {
  for (int i = 0; i < count; ++i) {
    c.Push(key);
    c.Merge();
  }
}

// Pushes the keys in order: "key" once in the current tact (the first one,
// the title, until another form opens a new tact), "key/" once in a new tact,
// "key*n" in n new tacts, "key!" as a name in a new tact.
void PushAll(Collector& c, const Strings& pushed) {
  for (const auto& key : pushed) {
    if (key.ends_with('/')) {
      c.Merge();
      c.Push(key.substr(0, key.size() - 1));
    } else if (key.ends_with('!')) {
      c.Merge();
      c.Push(key.substr(0, key.size() - 1), true);
    } else if (const auto star = key.find('*'); star != std::string::npos) {
      for (int i = 0; i < std::stoi(key.substr(star + 1)); ++i) {
        c.Merge();
        c.Push(key.substr(0, star));
      }
    } else {
      c.Push(key);
    }
  }
}

TEST(Collector, CountsOncePerTact) {
  Collector c(32, 0.05, kNoCorpus);
  c.Push("a");
  c.Push("a");
  c.Push("a");
  c.Push("b");
  c.Merge();
  c.Push("a");
  c.Merge();
  c.Merge();  // an empty tact changes nothing
  c.Push("c");
  c.Push("b");
  // a: 2, b: 2, c: 1 — all pass (threshold is 5 % of the highest count).
  EXPECT_EQ(c.Finish(), (Strings{"a", "b", "c"}));
}

TEST(Collector, EmptyGivesEmptyList) {
  Collector c(32, 0.05, kNoCorpus);
  EXPECT_TRUE(c.Finish().empty());
  Collector none(0, 0.05, kNoCorpus);
  none.Push("a");
  EXPECT_TRUE(none.Finish().empty());
}

TEST(Collector, ThresholdAtFivePercent) {
  {
    // Highest count 20: a single count is exactly 5 % and passes.
    Collector c(32, 0.05, kNoCorpus);
    Count(c, "top", 20);
    c.Push("once");
    EXPECT_EQ(c.Finish(), (Strings{"top", "once"}));
  }
  {
    // Highest count 21: a single count falls below the threshold.
    Collector c(32, 0.05, kNoCorpus);
    Count(c, "top", 21);
    c.Push("once");
    EXPECT_EQ(c.Finish(), (Strings{"top"}));
  }
}

TEST(Collector, KeepsLimitHighest) {
  // Counts 1..40: count 1 fails the threshold (40 * 5 % = 2), 39 pass, the 32
  // most frequent are returned, most frequent first.
  Collector c(32, 0.05, kNoCorpus);
  for (int k = 1; k <= 40; ++k) {
    std::string key = "k" + std::to_string(k);
    for (int t = 0; t < k; ++t) {
      c.Push(key);
      c.Push(key);
      c.Merge();
    }
  }
  Strings expected;
  for (int k = 40; k > 8; --k) expected.push_back("k" + std::to_string(k));
  EXPECT_EQ(c.Finish(), expected);
}

TEST(Collector, TiesWithTheCutAreAllKept) {
  // 31 keys of count 5 and 10 of count 3: the 32nd value is a 3, and every key
  // tying with it comes along, so all 41 are returned.
  Collector c(32, 0.05, kNoCorpus);
  Strings expected;
  for (int i = 0; i < 31; ++i) {
    std::string key = "f" + std::to_string(100 + i);
    Count(c, key, 5);
    expected.push_back(key);
  }
  for (int i = 0; i < 10; ++i) {
    std::string key = "t" + std::to_string(100 + i);
    Count(c, key, 3);
    expected.push_back(key);
  }
  EXPECT_EQ(c.Finish(), expected);
}

TEST(Collector, TiesByCorpusDocumentsThenTextOrder) {
  // 100 documents; "год" is general and "rt" a source's name (both left
  // out), "суд" (4) and "ставка" (2) are neither, "b_c" and "a_d" are in
  // none; broken lines are skipped.
  const word::keyword_df::Table df = word::keyword_df::Table::Parse(
      "documents 100\nгод 50 general\nсуд 4\nставка 2\nsud x\nsad 3 often\na b c d\n"
      "rt 30 source\n");
  ASSERT_EQ(df.Documents(), 100u);
  EXPECT_EQ(df.Count("суд"), 4u);
  EXPECT_TRUE(df.Find("год").general);
  EXPECT_FALSE(df.Find("год").source);
  EXPECT_FALSE(df.Find("суд").general);
  EXPECT_TRUE(df.Find("rt").source);
  EXPECT_FALSE(df.Find("rt").general);
  EXPECT_EQ(df.Count("sud"), 0u);
  EXPECT_EQ(df.Count("sad"), 0u);
  struct Row {
    Strings pushed;
    Strings expected;
  };
  const std::vector<Row> rows = {
      // Equal counts (keys of the title): the rarer first, then the first
      // pushed; "_" shown as " "; the general key of the body leaves.
      {{"суд", "b_c", "ставка", "a_d", "год/"}, {"b c", "a d", "ставка", "суд"}},
      {{"a_d", "b_c"}, {"a d", "b c"}},
      {{"rt", "суд", "rt/", "rt/"}, {"суд"}},
      // Twice the count outweighs a little more rarity.
      {{"суд", "суд/", "ставка", "ставка/"}, {"суд", "ставка"}},
  };
  for (const auto& row : rows) {
    Collector c(32, 0.05, df);
    PushAll(c, row.pushed);
    EXPECT_EQ(c.Finish(), row.expected) << ::testing::PrintToString(row.pushed);
  }
}

TEST(Collector, OrdersByImportance) {
  // 1000 documents: "доля" and "россия" in many, "тема" in some, "деталь"
  // and "рубеж" in few.
  const word::keyword_df::Table df = word::keyword_df::Table::Parse(
      "documents 1000\nдоля 300\nроссия 600\nтема 50\nдеталь 10\nрубеж 1\n");
  struct Row {
    const char* what;
    Strings pushed;
    Strings expected;
  };
  const std::vector<Row> rows = {
      {"a noun of many documents sinks below a rarer key of a lower count",
       {"доля*3", "рубеж*2"}, {"рубеж", "доля"}},
      {"a name is not held down by its corpus count", {"доля*2", "россия!"},
       {"россия", "доля"}},
      {"the same key pushed as a common word is", {"доля*2", "россия*2"}, {"доля", "россия"}},
      {"a key of the title outweighs a rarer one of the body", {"тема", "рубеж/"},
       {"тема", "рубеж"}},
  };
  for (const auto& row : rows) {
    Collector c(32, 0.05, df);
    PushAll(c, row.pushed);
    EXPECT_EQ(c.Finish(), row.expected) << row.what;
  }
}

TEST(Collector, ImportanceTiesGoToTheCountThenTextOrder) {
  // No corpus: every key is as specific as any other. A key of the title
  // counted once weighs what a key of the body counted twice does, and the
  // higher count goes first; equal counts keep the text order.
  Collector c(32, 0.05, kNoCorpus);
  PushAll(c, {"t", "b*2", "x/", "y/"});
  EXPECT_EQ(c.Finish(), (Strings{"b", "t", "x", "y"}));
}

TEST(Collector, ImportanceDoesNotChooseTheKeys) {
  // 32 keys of count 2 fill the list; a name of the title that no document
  // of the corpus holds, counted once, stays out however important.
  const word::keyword_df::Table df = word::keyword_df::Table::Parse("documents 1000\n");
  Collector c(32, 0.05, df);
  c.Push("имя", true);
  for (int i = 0; i < 32; ++i) Count(c, "k" + std::to_string(i), 2);
  const Strings out = c.Finish();
  EXPECT_EQ(out.size(), 32u);
  EXPECT_EQ(std::count(out.begin(), out.end(), "имя"), 0);
}

TEST(Collector, GeneralKeysDoNotSetTheThreshold) {
  // "год" is counted 30 times but is general: the single counts of the others
  // pass against the highest of the rest, and the most frequent general key
  // never shows.
  const word::keyword_df::Table df =
      word::keyword_df::Table::Parse("documents 100\nгод 60 general\nдом 1\n");
  Collector c(32, 0.05, df);
  c.Merge();  // past the title
  Count(c, "год", 30);
  c.Push("дом");
  c.Push("сад");
  EXPECT_EQ(c.Finish(), (Strings{"сад", "дом"}));
  // An empty table knows no general key: ties come in text order.
  const word::keyword_df::Table none;
  Collector plain(32, 0.05, none);
  Count(plain, "год", 2);
  plain.Push("дом");
  plain.Push("ёж");
  plain.Push("aa");
  EXPECT_EQ(plain.Finish(), (Strings{"год", "дом", "ёж", "aa"}));
}

TEST(Collector, GeneralKeysAndCommonNounsStayOnlyAsTheSubject) {
  // 1000 documents: "год" is general, "доля" (300) and "граница" (2) are
  // common nouns, "гробница" (1) is held by one document only, "россия"
  // (600) is pushed as a name; "rt" is a source's name.
  const word::keyword_df::Table df = word::keyword_df::Table::Parse(
      "documents 1000\nгод 400 general\nдоля 300\nграница 2\nгробница 1\nроссия 600\n"
      "rt 300 source\n");
  struct Row {
    const char* what;
    Strings pushed;  // as PushAll reads them
    Strings expected;
  };
  const std::vector<Row> rows = {
      {"a common noun counted once beside a repeated key leaves, a rare word stays",
       {"x", "имя*4", "доля/", "гробница/"}, {"имя", "x", "гробница"}},
      {"the title keeps a common noun and a general key", {"доля", "год", "имя*4"},
       {"имя", "доля", "год"}},
      {"a general key of the body leaves however often counted", {"x", "год*9", "имя*2"},
       {"имя", "x"}},
      {"a common noun of a quarter of the top count and two sentences stays",
       {"x", "имя*8", "доля*2", "граница*1"}, {"имя", "x", "доля"}},
      {"below a quarter of the top count it leaves", {"x", "имя*12", "доля*2"}, {"имя", "x"}},
      {"a general key does not raise the bar", {"x", "год*20", "доля*2", "имя*3"},
       {"имя", "x", "доля"}},
      {"a name is never a common noun", {"x", "имя*8", "россия!"}, {"имя", "x", "россия"}},
      {"where no key repeats, the counts tell no subject", {"x", "доля/", "граница/"},
       {"x", "граница", "доля"}},
      {"a source's name leaves even from the title", {"rt", "имя*2"}, {"имя"}},
  };
  for (const auto& row : rows) {
    Collector c(32, 0.05, df);
    PushAll(c, row.pushed);
    EXPECT_EQ(c.Finish(), row.expected) << row.what;
  }
}

}  // namespace
}  // namespace lexora::miner
