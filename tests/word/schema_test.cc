/*
 * Checks the keyword index: each text line gives a key, then fields marked "+" for forms, "=" for
 * labels and "!" for slang. Build expands year templates, adds number entries and returns null on
 * a duplicate key; a Schema handle then answers Get, IsKeyword and Find from the finished index.
 * Most tests build a private index, while the last ones load the shared one through Init and
 * InitS, which handles made without an argument read.
 */
#include "word/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lexora::word {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::unique_ptr<SchemaIndex> MustBuild(std::string_view text, int year = 2026) {
  std::string duplicate;
  auto index = SchemaIndex::Build(text, year, &duplicate);
  // A failed Build writes the repeated key into duplicate, so the message can name it.
  EXPECT_NE(index, nullptr) << "duplicate key " << duplicate;
  return index;
}

// Copying the views into strings gives both sides of a comparison the same vector type.
std::vector<std::string> Strings(const std::vector<std::string_view>& v) {
  return {v.begin(), v.end()};
}

struct GetRow {
  std::string key;
  std::vector<std::string> forms;
  std::vector<std::string> labels;
  bool slang;
  bool keyword;
};

TEST(Schema, GetClassifiesFields) {
  // The "знаки" line mixes the edge cases: leading blanks and tabs are skipped, "-минус" shows up
  // in neither list, and a lone "=" is kept as a label although a lone "+" is dropped. The "сша"
  // line shows that Unicode spaces separate fields as well.
  auto index = MustBuild(
      "москва +москва =гео\n"
      "блин +блин !\n"
      "вечеринка\n"
      "  знаки\t+\t-  +а +б =x =x  ++ ! -минус =  \r\n"
      "Москва +Москва\n"
      "7 +семь\n"
      "\n"
      "   \n"
      "сша\u00a0+сша\u2003=страна\u3000=гео\n"
      "последняя +без_перевода_строки");
  Schema s(*index);
  const std::vector<GetRow> rows = {
      {"москва", {"москва"}, {"=гео"}, false, true},
      {"блин", {"блин"}, {}, true, true},
      {"вечеринка", {}, {}, false, true},
      // "+" and "-" alone add nothing; repeats stay; "++" is the form "+".
      {"знаки", {"а", "б", "+"}, {"=x", "=x", "="}, true, true},
      {"Москва", {"Москва"}, {}, false, true},
      // Built-in number entries replace the text's.
      {"7", {}, {"=число"}, false, true},
      {"9999", {}, {"=число"}, false, true},
      {"10000", {}, {}, false, false},
      {"0", {}, {}, false, false},
      {"07", {}, {}, false, false},
      {"сша", {"сша"}, {"=страна", "=гео"}, false, true},
      {"последняя", {"без_перевода_строки"}, {}, false, true},
      {"нет", {}, {}, false, false},
      {"", {}, {}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    SchemaRecord r = s.Get(row.key);
    EXPECT_EQ(Strings(r.forms), row.forms);
    EXPECT_EQ(Strings(r.labels), row.labels);
    EXPECT_EQ(r.slang, row.slang);
    EXPECT_EQ(s.IsKeyword(row.key), row.keyword);
  }
}

TEST(Schema, GetReusesRecordAndClearsIt) {
  auto index = MustBuild("a +x =y !\n");
  Schema s(*index);
  SchemaRecord r;
  s.Get("a", &r);
  EXPECT_TRUE(r.slang);
  // The record still holds a form, a label and the slang flag from "a"; a miss has to clear all
  // three, or stale data would pass for an answer.
  s.Get("missing", &r);
  EXPECT_THAT(r.forms, IsEmpty());
  EXPECT_THAT(r.labels, IsEmpty());
  EXPECT_FALSE(r.slang);
}

TEST(Schema, YearTemplates) {
  // Every "%y" in a line takes the same year, so the second template yields "год_2000_2000".
  auto index = MustBuild("%y_год +%y =год\nгод_%y_%y +%y\n", 2026);
  Schema s(*index);
  int count = 0;
  // The loop runs past both ends of the range, 2026 - 28 = 1998 to 2026 + 2 = 2028, so the count
  // also catches years outside it.
  for (int y = 1990; y <= 2035; ++y) {
    std::string key = std::to_string(y) + "_год";
    if (s.IsKeyword(key)) {
      ++count;
      EXPECT_THAT(Strings(s.Get(key).forms), ElementsAre(std::to_string(y)));
    }
  }
  EXPECT_EQ(count, 31);  // 1998 .. 2028
  EXPECT_TRUE(s.IsKeyword("1998_год"));
  EXPECT_TRUE(s.IsKeyword("2028_год"));
  EXPECT_FALSE(s.IsKeyword("2029_год"));
  EXPECT_TRUE(s.IsKeyword("год_2000_2000"));
  EXPECT_FALSE(s.IsKeyword("%y_год"));
}

TEST(Schema, DuplicateKeysAreReported) {
  struct Row {
    std::string text;
    std::string key;
  };
  // In "выборы +%y" only a field varies, so each year produces the same key and the second one
  // collides. In the last row the template has already produced 1999 when the plain line repeats
  // it. A text key that merely matches a built-in number is no duplicate.
  const std::vector<Row> rows = {
      {"a +x\nb\na +y\n", "a"},
      {"a\na\n", "a"},
      {"выборы +%y\n", "выборы"},
      {"%y +год\n1999 +x\n", "1999"},
  };
  for (const auto& row : rows) {
    std::string duplicate;
    EXPECT_EQ(SchemaIndex::Build(row.text, 2026, &duplicate), nullptr) << row.text;
    EXPECT_EQ(duplicate, row.key) << row.text;
  }
}

TEST(Schema, PhrasePrefixes) {
  // "a_b_c" makes "a" and "a_b" prefixes: cuts fall just before an underscore and start from the
  // beginning of the key, so neither "a_" nor "b" counts. The full key is an entry but no prefix,
  // since no longer key continues it.
  auto index = MustBuild("a_b_c +abc\n=гео_b +x\nsolo +s\n");
  Schema s(*index);
  struct Row {
    std::string key;
    bool entry, prefix;
  };
  const std::vector<Row> rows = {
      {"a", false, true},        {"a_b", false, true},  {"a_b_c", true, false},
      {"=гео", false, true},     {"=гео_b", true, false}, {"solo", true, false},
      {"b", false, false},       {"a_", false, false},
  };
  for (const auto& row : rows) {
    auto probe = s.Find(row.key);
    EXPECT_EQ(probe.entry != nullptr, row.entry) << row.key;
    EXPECT_EQ(probe.prefix, row.prefix) << row.key;
  }
}

TEST(SchemaDeathTest, DuplicateKeyStopsTheProcess) {
  // The statement runs in a child process, so its exit does not end the test run; the pattern is
  // matched against the child's stderr.
  EXPECT_EXIT(Init("москва +москва\nмосква +мск\n"), ::testing::ExitedWithCode(1),
              "double schema key: москва");
}

TEST(Schema, ModuleIndex) {
  Schema early;  // a handle made before loading reads what Init loads
  Init("вечеринка +вечеринка\n");
  EXPECT_TRUE(early.IsKeyword("вечеринка"));
  Schema s;
  EXPECT_TRUE(s.IsKeyword("вечеринка"));
  // "42" is not in the loaded text: Init adds the number entries as well.
  EXPECT_TRUE(s.IsKeyword("42"));
  EXPECT_THAT(Strings(s.Get("42").forms), IsEmpty());
}

}  // namespace
}  // namespace lexora::word

namespace lexora::word {
namespace {

TEST(Schema, InitSLoadsTheEmbeddedTextOnce) {
  ASSERT_TRUE(InitS().ok());
  EXPECT_GT(Index().size(), 9999u);  // the text's keys besides the numbers
  // The embedded bytes are released after loading: a second load has no data.
  EXPECT_FALSE(InitS().ok());
  // The failed second load has not emptied the index.
  EXPECT_GT(Index().size(), 9999u);
}

}  // namespace
}  // namespace lexora::word
