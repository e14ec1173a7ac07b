#include "miner/comparator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lexora::miner {
namespace {

// Keys of two words unless named otherwise; "g..." keys are generic.
constexpr std::string_view kFixture =
    "k1_k2 +t1 =гео\n"
    "k3_k4 +t1 =страна =число\n"
    "k5_k6 +t2 =лицо\n"
    "s1_s2 +t1 !\n"
    "s3_s4 +t2 !\n"
    "e1_e2\n"
    "e3_e4 =гео\n"
    "k1_k2_k9 +t9 =орг\n"
    "=гео_g2 +t1 =гео\n"
    "=гео_g4 +t3 =лицо\n"
    "=гео_g6 +t1 !\n"
    "=гео_x1 +@2\n"
    "=гео_x2 +@2\n"
    "=лицо_@0 +@0 +@6 +@x +@ +@+2 +@-2 +@02 +@99999999999999999999 +plain\n"
    "=лицо_$ +$1_$2 +$2$2 +$3 +$12 +$\n"
    "=орг_lc +Москва +Париж +Рим +Нигде =орг =число\n"
    "москва +москва =гео\n"
    "париж +париж =гео =страна\n"
    "рим =гео\n"
    "g2 +второй\n"
    "пётр +пётр_первый +царь =лицо\n";

class ComparatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string duplicate;
    index_ = word::SchemaIndex::Build(kFixture, 2026, &duplicate);
    ASSERT_NE(index_, nullptr) << duplicate;
    schema_ = word::Schema(*index_);
  }

  // "size|data|meta|slang" after offering the keys in order, each "key/n".
  std::string Run(const std::vector<std::pair<std::string, int>>& pushes) {
    Comparator c(schema_);
    c.Reset();
    for (const auto& [key, n] : pushes) c.Push(key, n, slots_);
    return Dump(c);
  }

  static std::string Dump(const Comparator& c) {
    std::string out = std::to_string(c.Size()) + "|";
    for (std::size_t i = 0; i < c.Data().size(); ++i) out += (i ? "," : "") + c.Data()[i];
    out += "|";
    for (std::size_t i = 0; i < c.MetaData().size(); ++i) {
      out += (i ? "," : "") + c.MetaData()[i].tag + "/" + c.MetaData()[i].meta;
    }
    return out + "|" + (c.Slang() ? "slang" : "-");
  }

  std::unique_ptr<word::SchemaIndex> index_;
  word::Schema schema_;
  Placeholders slots_;
};

struct Row {
  const char* name;
  std::vector<std::pair<std::string, int>> pushes;
  std::string expected;
};

// The comparator's transitions within one head position, one row per line of
// its state table, plus the combinations that clear a collision.
TEST_F(ComparatorTest, Transitions) {
  slots_ = {"москва", "g2", "", "", ""};
  const std::vector<Row> rows = {
      {"nothing offered", {}, "0|||-"},
      {"empty, specific key", {{"k1_k2", 2}}, "2|t1|t1/гео|-"},
      {"empty, generic key", {{"=гео_g2", 2}}, "2|t1|t1/гео|-"},
      {"longer key discards", {{"k1_k2", 2}, {"k1_k2_k9", 3}}, "3|t9|t9/орг|-"},
      {"longer key after collision", {{"k1_k2", 2}, {"k5_k6", 2}, {"k1_k2_k9", 3}},
       "3|t9|t9/орг|-"},
      {"shorter key ignored", {{"k1_k2_k9", 3}, {"k1_k2", 2}, {"=гео_g4", 2}}, "3|t9|t9/орг|-"},
      {"specific stands, generic ignored", {{"k1_k2", 2}, {"=гео_g4", 2}}, "2|t1|t1/гео|-"},
      {"generic replaced by specific", {{"=гео_g6", 2}, {"k5_k6", 2}}, "2|t2|t2/лицо|-"},
      {"generic collision cleared by specific", {{"=гео_g2", 2}, {"=гео_g4", 2}, {"k5_k6", 2}},
       "2|t2|t2/лицо|-"},
      {"no forms: next accepted without comparison", {{"e1_e2", 2}, {"k5_k6", 2}},
       "2|t2|t2/лицо|-"},
      {"no forms, labels without a tag", {{"e3_e4", 2}}, "2|||-"},
      {"equal forms appended again", {{"k1_k2", 2}, {"k3_k4", 2}},
       "2|t1,t1|t1/гео,t1/страна|-"},
      {"third equal key collides", {{"k1_k2", 2}, {"k3_k4", 2}, {"k1_k2", 2}}, "2|||-"},
      {"different forms collide", {{"k1_k2", 2}, {"k5_k6", 2}}, "2|||-"},
      {"collided stays collided", {{"k1_k2", 2}, {"k5_k6", 2}, {"k1_k2", 2}}, "2|||-"},
      {"slang of the first survives a collision", {{"s1_s2", 2}, {"k5_k6", 2}}, "2|||slang"},
      {"slang of a rejected key is not seen", {{"k1_k2", 2}, {"s3_s4", 2}}, "2|||-"},
      {"slang accepted with equal forms", {{"k1_k2", 2}, {"s1_s2", 2}},
       "2|t1,t1|t1/гео|slang"},
      {"specific replacing generic drops its slang", {{"=гео_g6", 2}, {"k1_k2", 2}},
       "2|t1|t1/гео|-"},
      {"generic same forms appended", {{"=гео_g2", 2}, {"=гео_g6", 2}},
       "2|t1,t1|t1/гео|slang"},
      {"templates compared unexpanded", {{"=гео_x1", 2}, {"=гео_x2", 2}}, "2|||-"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Run(row.pushes), row.expected) << row.name;
  }
}

TEST_F(ComparatorTest, ResetForgetsEverything) {
  Comparator c(schema_);
  c.Push("s1_s2", 2, slots_);
  c.Push("k5_k6", 2, slots_);
  c.Reset();
  EXPECT_EQ(Dump(c), "0|||-");
  c.Push("k5_k6", 2, slots_);  // no collision left over
  EXPECT_EQ(Dump(c), "2|t2|t2/лицо|-");
}

TEST_F(ComparatorTest, Templates) {
  struct TemplateRow {
    const char* name;
    Placeholders slots;
    std::string key;
    std::string expected;
  };
  const std::vector<TemplateRow> rows = {
      // "@2" yields the forms of slot 2's entry; "@0", "@6", "@x", "@", "@-2"
      // and an overflowing number yield nothing; "@+2" and "@02" count as "@2".
      {"slot numbers", {"x", "пётр", "", "", ""}, "=лицо_@0",
       "2|пётр_первый,царь,пётр_первый,царь,plain||-"},
      {"slot without entry", {"x", "нет", "", "", ""}, "=лицо_@0", "2|plain||-"},
      // "$1_$2": each slot's first keyword form, or the slot's form itself.
      {"dollar", {"москва", "нет", "пётр", "", ""}, "=лицо_$",
       "2|москва_нет,нетнет,пётр_первый,москва2,$||-"},
      // A slot beyond the key's length still counts with what it holds.
      {"dollar beyond length", {"рим", "g2", "", "", ""}, "=лицо_$",
       "2|рим_второй,второйвторой,,рим2,$||-"},
  };
  for (const auto& row : rows) {
    slots_ = row.slots;
    EXPECT_EQ(Run({{row.key, 2}}), row.expected) << row.name;
  }
}

TEST_F(ComparatorTest, EntitiesOfLaterFormsComeFromTheirOwnEntries) {
  // Form 0 takes the key's labels as it stands; later forms are looked up in
  // lower case and report their entry's first keyword form with its labels
  // («рим» has labels but no keyword form, «нигде» no entry).
  EXPECT_EQ(Run({{"=орг_lc", 2}}),
            "2|Москва,Париж,Рим,Нигде|Москва/орг,париж/гео,париж/страна|-");
}

TEST(MetaNames, OnlyTheFourEntityLabels) {
  struct NameRow {
    std::string label;
    std::string kind;
  };
  const std::vector<NameRow> rows = {{"=гео", "гео"},       {"=страна", "страна"},
                                     {"=лицо", "лицо"},     {"=орг", "орг"},
                                     {"=число", ""},        {"гео", ""},
                                     {"=Гео", ""},          {"", ""}};
  for (const auto& row : rows) {
    auto kinds = MetaKinds(row.label);
    EXPECT_EQ(kinds.empty() ? std::string() : std::string(kinds[0]), row.kind) << row.label;
  }
}

TEST_F(ComparatorTest, PoolsServeManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      Placeholders slots;
      for (int i = 0; i < 500; ++i) {
        Comparator c(schema_);
        c.Reset();  // lists may hold a previous user's contents until reset
        c.Push("k1_k2", 2, slots);
        ASSERT_EQ(c.Data().size(), 1u);
        if (i % 2) c.Close();  // the destructor closes the others
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace lexora::miner
