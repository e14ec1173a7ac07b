#include "word/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexora::word {
namespace {

// Strings that the hash reads in different ways (up to 3 bytes, 4..7, 8..16
// as two overlapping words, longer ones 16 bytes a step with an overlapping
// tail), with near twins that differ in length only or in one byte that a
// careless reader would skip.
std::vector<std::string> Shapes() {
  const std::string forty(40, 'x');
  std::string forty_mid = forty;
  forty_mid[20] = 'y';
  std::string forty_nine(49, 'q');
  std::string forty_nine_mid = forty_nine;
  forty_nine_mid[24] = 'r';
  return {"",        std::string(1, '\0'), "a",        "aa",         "aaa",     "aba",
          "abcd",    "abcde",              "abcdefg",  "abcdefgh",   "abcdefghi",
          "кошка",   "кошки",              "кошками",  "абвгдежзий", std::string(16, 'z'),
          std::string(17, 'z'),            forty,      forty_mid,    forty_nine,
          forty_nine_mid,                  std::string(1000, 'w')};
}

TEST(StringTableTest, InternsEveryShapeOnceWithDenseIds) {
  const std::vector<std::string> shapes = Shapes();
  StringTable table;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(table.Intern(shapes[i]), i) << '"' << shapes[i] << '"';
  }
  ASSERT_EQ(table.size(), shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(table.Intern(shapes[i]), i) << '"' << shapes[i] << '"';
    EXPECT_EQ(table.Find(shapes[i]), i) << '"' << shapes[i] << '"';
    EXPECT_EQ(table.At(static_cast<std::uint32_t>(i)), shapes[i]);
  }
  EXPECT_EQ(table.size(), shapes.size());
  for (const std::string_view absent : {"b", "abc", "кошк", "кошкам", "abcdefghij"}) {
    EXPECT_EQ(table.Find(absent), StringTable::kNone) << absent;
  }
  EXPECT_EQ(table.Find(std::string(1001, 'w')), StringTable::kNone);
}

// A table that starts small and grows many times: every growth rehashes
// and narrows the hash bits each slot keeps beside its id. Absent strings
// that share long parts with present ones are probed across the whole
// table, so some of them meet slots whose kept bits match theirs and must
// be told apart by their bytes.
TEST(StringTableTest, GrowingKeepsEveryIdAndRejectsNearMisses) {
  constexpr int kStrings = 100000;
  StringTable table;
  const auto word = [](int i) { return "слово" + std::to_string(i * 7919 % 1000003); };
  for (int i = 0; i < kStrings; ++i) ASSERT_EQ(table.Intern(word(i)), static_cast<std::uint32_t>(i));
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kStrings));
  for (int i = 0; i < kStrings; ++i) {
    ASSERT_EQ(table.Find(word(i)), static_cast<std::uint32_t>(i)) << word(i);
    ASSERT_EQ(table.Find(word(i) + "а"), StringTable::kNone) << word(i);
    ASSERT_EQ(table.Find("с" + word(i)), StringTable::kNone) << word(i);
  }
}

// Lists keep the order of Add and drop repeats, whether a key has a few
// values or many (the two are compacted differently); a value that is never
// a key has no entry; ids follow first use across keys and values.
TEST(ListIndexTest, ListsKeepOrderWithoutRepeats) {
  ListIndex::Builder builder;
  builder.Add("k1", "b");
  builder.Add("k1", "a");
  builder.Add("k1", "b");
  builder.Add("k2", "a");
  const std::vector<std::string_view> keys = {"x", "k1", "y", "x"};
  builder.AddKeys(keys, "x");
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("v" + std::to_string(i % 25));
  for (const std::string& v : many) builder.Add("long", v);
  builder.Add("k2", "b");
  const ListIndex index = std::move(builder).Finish();

  const auto list = [&](std::string_view key) {
    std::string out;
    const ListIndex::Values values = index.Find(key);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ',';
      out += values[i];
    }
    return out;
  };
  EXPECT_EQ(list("k1"), "b,a,x");
  EXPECT_EQ(list("k2"), "a,b");
  EXPECT_EQ(list("x"), "x");
  EXPECT_EQ(list("y"), "x");
  std::string expected_long;
  for (int i = 0; i < 25; ++i) expected_long += (i > 0 ? ",v" : "v") + std::to_string(i);
  EXPECT_EQ(list("long"), expected_long);
  EXPECT_EQ(list("a"), "");
  EXPECT_EQ(list("v3"), "");
  EXPECT_EQ(list("nothing"), "");
  EXPECT_EQ(index.keys(), 5u);
}

}  // namespace
}  // namespace lexora::word
