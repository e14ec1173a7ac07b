/*
 * Checks how a word is expanded into the forms to look up: the word itself, the word without
 * leading initials, and the lemmas of the word or of its hyphenated parts. An index is built from
 * text whose lines hold a lemma followed by its forms, and EachForm then passes candidates to a
 * callback until that returns false. Most tests join these candidates into one string, so both
 * their order and their number are compared. Others try oversized words and malformed bytes,
 * compare the index with a plain map built from random text, and check that a failed Load keeps
 * the old index.
 */
#include "word/forms.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "res/lines.h"
#include "tests/res/gzip_fixture.h"

namespace lexora::word::forms {
namespace {

// The forms EachForm presents, joined with "|".
std::string Forms(const Index& index, std::string_view word, int stop_after = -1) {
  std::string out;
  int n = 0;
  index.EachForm(word, [&](std::string_view f) {
    // An empty first form leaves out empty, so n is tested too; otherwise a form after it would
    // lack its separator.
    if (!out.empty() || n > 0) out += '|';
    out += f;
    // The form is appended before the count is compared, so stop_after = 2 yields two forms. The
    // default -1 never equals the count, which starts at 1, so nothing is cut short.
    return ++n != stop_after;
  });
  return out;
}

struct Row {
  std::string_view text;
  std::string_view word;
  std::string_view forms;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing row by its word
// instead of dumping the struct.
void PrintTo(const Row& r, std::ostream* os) { *os << r.word; }

class EachFormTest : public ::testing::TestWithParam<Row> {};

TEST_P(EachFormTest, Presents) {
  const Row& row = GetParam();
  const Index index = Index::Build(row.text);
  EXPECT_EQ(Forms(index, row.word), row.forms) << "text: " << row.text;
}

constexpr std::string_view kCats = "кошка кошки кошке\n";
constexpr std::string_view kSteel = "сталь стали\nстать стали\n";
constexpr std::string_view kNorthWest = "северный северо\nзападный западного\n";

// Initials go two at a time where possible: "а.б.в.кошки" loses "а.б." to give "в.кошки", then
// "в." to give "кошки", whose lemma "кошка" comes last. The "ё.ж." row matters because ё lies
// outside the contiguous code range а to я. In "а-бб-вв" the parts have one, two and two choices,
// hence four forms.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, EachFormTest,
    ::testing::Values(
        Row{kCats, "кошки", "кошки|кошка"}, Row{kCats, "кошка", "кошка"},
        Row{kCats, "собака", "собака"}, Row{kSteel, "стали", "стали|сталь|стать"},
        Row{"стать стали\nсталь стали\n", "стали", "стали|стать|сталь"},
        Row{"кошка кошки\nкошка кошки\n", "кошки", "кошки|кошка"},    // no repeats
        Row{"стали\nсталь стали\n", "стали", "стали|сталь"},          // own lemma skipped
        Row{"кот\n", "кот", "кот"}, Row{kCats, "", ""},
        // Initials: lower-case Cyrillic letters only.
        Row{kCats, "а.с.кошки", "а.с.кошки|кошки|кошка"},
        Row{kCats, "а.кошки", "а.кошки|кошки|кошка"},
        Row{kCats, "ё.ж.кошки", "ё.ж.кошки|кошки|кошка"},
        Row{kCats, "а.б", "а.б"}, Row{kCats, "а.б.", "а.б."},
        Row{kCats, "А.С.Кошки", "А.С.Кошки"}, Row{kCats, "a.s.кошки", "a.s.кошки"},
        Row{kCats, "а.с..кошки", "а.с..кошки|.кошки"},
        Row{kCats, "а.б.в.кошки", "а.б.в.кошки|в.кошки|кошки|кошка"},
        Row{kCats, "а.кошка", "а.кошка|кошка"},
        // Hyphens: left slowest, each part as given first, then its lemmas.
        Row{kNorthWest, "северо-западного",
            "северо-западного|северо-западный|северный-западного|северный-западный"},
        Row{kNorthWest, "северо-запад", "северо-запад|северный-запад"},
        Row{kCats, "а-б-в", "а-б-в"},
        Row{"б бб\nв вв\n", "а-бб-вв", "а-бб-вв|а-бб-в|а-б-вв|а-б-в"},
        Row{kCats, "кошки-", "кошки-|кошка-"}, Row{kCats, "-кошки", "-кошки|-кошка"},
        Row{kCats, "-", "-"},
        Row{kCats, "а.б.кошки-кошки", "а.б.кошки-кошки|кошки-кошки|кошки-кошка|кошка-кошки|кошка-кошка"}));

TEST(EachFormStopTest, FalseEndsEverything) {
  const Index index = Index::Build(std::string(kNorthWest) + std::string(kCats));
  EXPECT_EQ(Forms(index, "кошки", 1), "кошки");
  EXPECT_EQ(Forms(index, "а.с.кошки", 2), "а.с.кошки|кошки");
  EXPECT_EQ(Forms(index, "северо-западного", 2), "северо-западного|северо-западный");
  // By the third form the last part has gone through both its choices and the middle part has
  // moved on, so false has to end the outer levels as well, not just the innermost one. Unstopped,
  // the word would give 2 * 2 * 2 = 8 forms.
  EXPECT_EQ(Forms(index, "северо-западного-кошки", 3),
            "северо-западного-кошки|северо-западного-кошка|северо-западный-кошки");
}

// Long hyphen chains are split a bounded number of times: no stack overflow.
TEST(EachFormStopTest, LongHyphenChainTerminates) {
  const Index index = Index::Build(kCats);
  std::string word = "кошки";
  for (int i = 0; i < 10000; ++i) word += "-x";
  std::size_t n = 0;
  index.EachForm(word, [&](std::string_view f) {
    if (n++ == 0) {
      EXPECT_EQ(f, word);
    }
    return true;
  });
  EXPECT_EQ(n, 1u);  // longer than any entry: the word alone
  // A chain within the length bound is still split (a bounded number of times).
  std::string shorter = "кошки";
  // 10 bytes for "кошки" plus 200 for the tail. No "x" has a lemma, so only the first part varies.
  // The callback's limit of a million keeps a runaway expansion from hanging the test.
  for (int i = 0; i < 100; ++i) shorter += "-x";
  n = 0;
  index.EachForm(shorter, [&](std::string_view) { return ++n < 1000000; });
  EXPECT_EQ(n, 2u);  // the word, and the form with кошка
  std::string initials;
  for (int i = 0; i < 100000; ++i) initials += "а.б.";
  initials += "кошки";
  n = 0;
  index.EachForm(initials, [&](std::string_view) { return ++n < 1000000; });
  // The full word, then one form for each of the 100000 pairs dropped, the last being "кошки",
  // then its lemma "кошка": 1 + 100000 + 1.
  EXPECT_EQ(n, 100000u + 2);
}

// Bad input in the text is read by the rules, never a crash.
TEST(IndexBuildTest, BadInputFollowsTheRules) {
  std::string text = "кошка кошки\r\n\r\n\n   \t\n";
  text += "длинное " + std::string(1 << 20, 'x') + "\n";
  text += "плохой \xff\xfe плох\xd0\n";
  text += "日本 日本語\n";
  text += "Москва Москвы";  // no final newline; capitals kept
  const Index index = Index::Build(text);
  EXPECT_EQ(Forms(index, "кошки"), "кошки|кошка");
  // The carriage return is dropped from the line end in the text, but not from a queried word, so
  // this finds no entry.
  EXPECT_EQ(Forms(index, "кошки\r"), "кошки\r");
  // The word, one byte for the separator, and 14 for "длинное", seven letters of two bytes each.
  EXPECT_EQ(Forms(index, std::string(1 << 20, 'x')).size(), (1u << 20) + 1 + 14);
  EXPECT_EQ(Forms(index, "\xff\xfe"), "\xff\xfe|плохой");
  EXPECT_EQ(Forms(index, "плох\xd0"), "плох\xd0|плохой");
  EXPECT_EQ(Forms(index, "日本語"), "日本語|日本");
  EXPECT_EQ(Forms(index, "Москвы"), "Москвы|Москва");
  EXPECT_EQ(Forms(index, "москвы"), "москвы");
  // Lemmas are keys too, and blank lines add none: 2 from the first line, 2 with the long word, 3
  // with the broken bytes, 2 Japanese and 2 capitalized.
  EXPECT_EQ(index.size(), 11u);
}

// The flat index agrees with a plain map filled by the append rule.
TEST(IndexBuildTest, MatchesReferenceMap) {
  // A fixed seed gives the same text on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::vector<std::string> words;
  // 3000 draws from 5000 values repeat some words, and lines share forms, so many keys gather
  // several lemmas.
  for (int i = 0; i < 3000; ++i) words.push_back("с" + std::to_string(rng() % 5000));
  std::string text;
  for (int line = 0; line < 2000; ++line) {
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) text += words[rng() % words.size()] + (k + 1 < n ? " " : "\n");
  }
  std::map<std::string, std::vector<std::string>> ref;
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    for (std::string_view f : fields) {
      auto& list = ref[std::string(f)];
      // The loop includes fields[0], so a lemma is listed under itself. A lemma already present is
      // not added again, which keeps the order of first appearance. A blank line has no fields, so
      // fields[0] is not read for it.
      if (std::find(list.begin(), list.end(), fields[0]) == list.end()) {
        list.emplace_back(fields[0]);
      }
    }
  });
  const Index index = Index::Build(text);
  EXPECT_EQ(index.size(), ref.size());
  for (const auto& [form, lemmas] : ref) {
    const auto got = index.Lemmas(form);
    ASSERT_EQ(got.size(), lemmas.size()) << form;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], lemmas[i]) << form;
  }
}

TEST(FormsLoadTest, GzipErrorsAndSuccess) {
  Index index = Index::Build(kCats);
  EXPECT_FALSE(Load({}, index).ok());
  EXPECT_EQ(Forms(index, "кошки"), "кошки|кошка");  // untouched on error
  ASSERT_TRUE(Load(testing::Gzip("сталь стали"), index).ok());
  // A successful load replaces the old content rather than adding to it, so "кошки" has lost its
  // lemma.
  EXPECT_EQ(Forms(index, "кошки"), "кошки");
  EXPECT_EQ(Forms(index, "стали"), "стали|сталь");
}

}  // namespace
}  // namespace lexora::word::forms
