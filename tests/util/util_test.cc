#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "util/flat_table.h"
#include "util/hash.h"
#include "util/string.h"

namespace lexora::util {
namespace {

TEST(ReplaceAll, Cases) {
  const struct {
    const char* text;
    const char* from;
    const char* to;
    const char* want;
  } rows[] = {
      {"a%yb%y", "%y", "2026", "a2026b2026"},
      {"%y%y", "%y", "%y%y", "%y%y%y%y"},  // what is put in is not searched again
      {"aaa", "aa", "b", "ba"},
      {"none", "%y", "x", "none"},
      {"@1_@2", "@1", "", "_@2"},
  };
  for (const auto& row : rows) {
    std::string s = row.text;
    ReplaceAll(&s, row.from, row.to);
    EXPECT_EQ(s, row.want) << row.text << " " << row.from;
  }
}

// Keys collide on purpose (a hash of few bits), so that walks pass other
// keys and growth moves them; every key stays found, and absent ones are not.
TEST(FlatTable, FindsEveryKeyThroughCollisionsAndGrowth) {
  struct Slot {
    std::uint64_t key = 0;
    bool operator==(const Slot&) const = default;
  };
  const auto hash = [](std::uint64_t key) { return key % 7; };
  FlatTable<Slot> table(0);
  std::set<std::uint64_t> added;
  for (std::uint64_t key = 1; key <= 1000; key += 3) {
    Slot& at = table.Walk(hash(key), [&](const Slot& s) { return s.key == key; });
    ASSERT_TRUE(table.Empty(at)) << key;
    if (table.Crowded()) {
      table.Grow([&](const Slot& s) { return hash(s.key); });
      table.Place(hash(key), {key});
    } else {
      table.Fill(at, {key});
    }
    added.insert(key);
    ASSERT_LE(table.size() * 2, table.slots());
  }
  EXPECT_EQ(table.size(), added.size());
  for (std::uint64_t key = 0; key <= 1001; ++key) {
    const Slot& at = table.Walk(hash(key), [&](const Slot& s) { return s.key == key; });
    EXPECT_EQ(!table.Empty(at), added.count(key) == 1) << key;
  }
  std::size_t seen = 0;
  table.ForEach([&](const Slot& s) { seen += added.count(s.key); });
  EXPECT_EQ(seen, added.size());
}

TEST(Hash, LengthAndEveryByteCount) {
  // Strings that read the same words at other lengths, and each byte of a
  // long string, change the hash.
  std::set<std::uint64_t> hashes;
  std::string s;
  for (int n = 0; n <= 40; ++n) {
    EXPECT_TRUE(hashes.insert(Hash(s)).second) << n;
    s += 'a';
  }
  const std::string base(40, 'x');
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string t = base;
    t[i] = 'y';
    EXPECT_NE(Hash(t), Hash(base)) << i;
  }
}

}  // namespace
}  // namespace lexora::util
