#include "word/stem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/res/gzip_fixture.h"
#include "tests/shared_text.h"
#include "text/tokenizer.h"

namespace lexora::word::stem {
namespace {

struct Row {
  std::string_view fixed;
  std::string_view suffix;
  std::string_view word;
  std::string_view stems;  // ProcessToString
};

void PrintTo(const Row& r, std::ostream* os) { *os << "«" << r.word << "»"; }

// The stems Process hands out, joined with "|": what ProcessToString and
// ProcessInto must give without going through Process.
std::string Joined(const Processor& p, std::string_view word) {
  std::string out;
  bool first = true;
  p.Process(word, [&](std::string_view stem) {
    if (!first) out += '|';
    first = false;
    out += stem;
  });
  return out;
}

class ProcessToStringTest : public ::testing::TestWithParam<Row> {};

TEST_P(ProcessToStringTest, Stems) {
  const Row& row = GetParam();
  const Store fixed = Store::Build(row.fixed);
  const Store suffix = Store::Build(row.suffix);
  const Processor p(fixed, suffix);
  EXPECT_EQ(p.ProcessToString(row.word), row.stems)
      << "fixed: " << row.fixed << "\nsuffix: " << row.suffix;
  EXPECT_EQ(Joined(p, row.word), row.stems);
}

constexpr std::string_view kSuffixes = "ами _\nы _\nа _\nи _\nок ка\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, ProcessToStringTest,
    ::testing::Values(
        // Fixed words.
        Row{"кот\n", "от _\n", "кот", "кот"}, Row{"", "от _\n", "кот", "к"},
        Row{"окна окно\nокна око\n", "", "окна", "окно|око"},
        Row{"окна окно око окно\n", "", "окна", "окно|око"},
        Row{"Окна ОКНО\n", "", "окна", "окно"}, Row{"Окна ОКНО\n", "", "Окна", "Окна"},
        Row{"кот\r\n\r\n  \n", "", "кот", "кот"},
        // Numbers come back unchanged, even with a suffix entry.
        Row{"", "5 _\n", "12.5", "12.5"}, Row{"", "3 _\n", "-3", "-3"},
        Row{"", "5 _\n", "1e5", "1e5"}, Row{"", "00 x\n", "1e400", "1e4x"},
        Row{"", "", "0x1p-2", "0x1p-2"}, Row{"", "", "inf", "inf"},
        Row{"", "", "1_000", "1_000"},
        // Hyphens: left stems slowest, each part split again.
        Row{"северо север северн\nзапад запад западн\n", "", "северо-запад",
            "север-запад|север-западн|северн-запад|северн-западн"},
        Row{"б б1 б2\nв в1 в2\n", "", "а-б-в", "а-б1-в1|а-б1-в2|а-б2-в1|а-б2-в2"},
        Row{"", kSuffixes, "столами-столы", "стол-стол"},
        Row{"", "", "-", "-"}, Row{"", "", "a-", "a-"}, Row{"", "", "--", "--"},
        Row{"x y z\n", "", "x-x", "y-y|y-z|z-y|z-z"},
        // Suffixes: longest tail first, whole word included, no empty tail.
        Row{"", kSuffixes, "столами", "стол"}, Row{"", kSuffixes, "столы", "стол"},
        Row{"", "ами _\nми x\n", "столами", "стол"},
        Row{"", "и y\nами _\n", "столами", "стол"},
        Row{"", "мы _\n", "мы", ""}, Row{"", "ок ка ки ка\n", "кружок", "кружка|кружки"},
        Row{"", "а а\n", "кошка", "кошка"}, Row{"", "", "кошка", "кошка"},
        Row{"", "Ами _\n", "столАМИ", "столАМИ"}, Row{"", kSuffixes, "", ""},
        Row{"", "\xb0 x\n", "\xd0\xb0", "\xd0\xb0"},  // tails start at characters only
        Row{"", "\xff _\n", "кот\xff", "кот"},
        // Only tails no longer than the longest suffix are tried, still at
        // characters only: a walk that starts near the end of a long word must
        // visit the same positions as one from its first byte.
        Row{"", "\x80\x80 q\nxyz _\n", "a\xd0\x80\x80", "a\xd0\x80\x80"},
        Row{"", "\x80\x80 q\n", "\xd0\x80\x80\x80\x80\x80", "\xd0\x80\x80\x80q"},
        Row{"", "\x98\x80" "b q\n", "a\xf0\x9f\x98\x80" "b", "a\xf0\x9f\x98\x80" "b"},
        Row{"", "\x80" "b q\n", "a\xf0\x9f\x98\x80" "b", "a\xf0\x9f\x98\x80" "b"}));

TEST(ProcessTest, EachStemOnceInOrder) {
  const Store fixed = Store::Build("");
  const Store suffix = Store::Build("ок ка ки ка ки\n");
  const Processor p(fixed, suffix);
  std::vector<std::string> got;
  p.Process("кружок", [&](std::string_view s) { got.emplace_back(s); });
  EXPECT_EQ(got, (std::vector<std::string>{"кружка", "кружки"}));
}

// Long hyphen chains and many stems per part stay bounded.
TEST(ProcessTest, HostileWordsStayBounded) {
  const Store fixed = Store::Build("окна окно око\n");
  const Store suffix = Store::Build("а _\n");
  const Processor p(fixed, suffix);
  std::string chain = "окна";
  for (int i = 0; i < 12; ++i) chain += "-окна";  // 2^13 combinations, within the length bound
  ASSERT_LE(chain.size(), kMaxHyphenWordBytes);
  std::size_t n = 0;
  p.Process(chain, [&](std::string_view) { ++n; });
  EXPECT_EQ(n, Processor::kMaxStems);
  std::string dashes(100000, '-');
  EXPECT_EQ(p.ProcessToString(dashes), dashes);
  const std::string long_word(1 << 20, 'x');
  EXPECT_EQ(p.ProcessToString(long_word + "а"), long_word);
}

// With an empty suffix store every word is its own stem, and stemming reads
// nothing past the word: a word filling its allocation exactly (for
// AddressSanitizer to see a read beyond it) of every length up to 40 bytes.
TEST(ProcessTest, EmptySuffixStoreReadsOnlyTheWord) {
  const Store fixed = Store::Build("");
  const Store suffix = Store::Build("");
  const Processor p(fixed, suffix);
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::unique_ptr<char[]> bytes(new char[n]);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    const std::string_view word(bytes.get(), n);
    EXPECT_EQ(p.ProcessToString(word), word) << n;
  }
}

// A hyphenated word longer than kMaxHyphenWordBytes is not split: it goes
// straight to the suffix rule, as a word without hyphens would (a megabyte
// chain is one stem, the chain less its last "а"). Just within the bound it
// is split as usual.
TEST(ProcessTest, HugeHyphenatedWordIsNotSplit) {
  const Store fixed = Store::Build("окна окно око\nдлинноеслово\n");
  const Store suffix = Store::Build("а _\nво ва\n");
  const Processor p(fixed, suffix);
  std::string huge = "окна";
  while (huge.size() < (1u << 20)) huge += "-окна";
  std::string bound = "длинноеслово";  // 24 bytes
  for (int i = 0; i < 9; ++i) bound += "-длинноеслово";
  ASSERT_LE(bound.size(), kMaxHyphenWordBytes);
  const std::string over = bound + "-длинноеслово";
  ASSERT_GT(over.size(), kMaxHyphenWordBytes);
  const struct {
    const std::string& word;
    std::string stems;
  } rows[] = {
      {huge, huge.substr(0, huge.size() - 2)},          // the tail "а" (two bytes) removed
      {bound, bound},                                   // split: every part is its own stem
      {over, over.substr(0, over.size() - 4) + "ва"},   // not split: the tail "во" replaced
      {"окна-" + over, "окна-" + over.substr(0, over.size() - 4) + "ва"},
  };
  for (const auto& row : rows) {
    std::string into = "old";
    p.ProcessInto(row.word, &into);
    EXPECT_EQ(into, row.stems) << row.word.size() << " bytes";
    EXPECT_EQ(Joined(p, row.word), row.stems) << row.word.size() << " bytes";
  }
}

// The stemmer may be called again from inside its own callback.
TEST(ProcessTest, ReentrantCallbacks) {
  const Store fixed = Store::Build("окна окно око\n");
  const Store suffix = Store::Build("");
  const Processor p(fixed, suffix);
  std::string out;
  p.Process("окна-окна", [&](std::string_view s) { out += p.ProcessToString(s) + ";"; });
  EXPECT_EQ(out, "окно-окно;окно-око;око-окно;око-око;");
}

// ProcessInto joins the stems itself for every rule but the hyphen rule. On
// real text with the embedded tables it must give what Process hands out,
// also into a buffer that held a longer result before.
TEST(ProcessTest, ProcessIntoMatchesProcessOnRealText) {
  ASSERT_TRUE(Init().ok());
  const Processor p = NewProcessor();
  std::string text =
      "Северо-западный ветер 12.5 м/с, 1e400 столами и окнами; ЁЛКИ-палки, кто-то "
      "по-русски inf nan 0x1p-2 мы ами а-б-в-г";
  for (const char* path : {shared_data::kNewsFixture, shared_data::kReviewsFixture}) {
    text += " " + shared_data::Fixture(path);
  }
  for (const char* path : {shared_data::kNews, shared_data::kReviews}) {
    text += " " + shared_data::Read(path, 150 * 1024);
  }
  auto made = text::Tokenizer::New(std::string_view(text));
  ASSERT_NE(made.tokenizer, nullptr);
  std::string into;
  std::size_t tokens = 0;
  while (const auto token = made.tokenizer->Token()) {
    ++tokens;
    const std::string want = Joined(p, *token);
    p.ProcessInto(*token, &into);
    ASSERT_EQ(into, want) << "«" << *token << "»";
    ASSERT_EQ(p.ProcessToString(*token), want) << "«" << *token << "»";
  }
  EXPECT_GT(tokens, 500u);
}

TEST(StoreTest, GetSplitsEntries) {
  const Store store = Store::Build("Окна окно\nокна ОКО окно\nкот\n\n");
  const auto v = store.Get("окна");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "окно");
  EXPECT_EQ(v[1], "око");
  EXPECT_EQ(store.Get("кот").size(), 1u);
  EXPECT_TRUE(store.Get("окно").empty());  // a value is no key
  EXPECT_TRUE(store.Get("").empty());
  EXPECT_EQ(store.size(), 2u);
}

TEST(StemLoadTest, FirstErrorAndUntouchedStores) {
  Store fixed = Store::Build("кот\n");
  Store suffix = Store::Build("ы _\n");
  const auto good = testing::Gzip("окна окно\n");
  EXPECT_FALSE(Load({}, good, fixed, suffix).ok());
  EXPECT_FALSE(Load(good, {}, fixed, suffix).ok());
  EXPECT_EQ(fixed.Get("кот").size(), 1u);
  ASSERT_TRUE(Load(good, testing::Gzip("ами _"), fixed, suffix).ok());
  EXPECT_TRUE(fixed.Get("кот").empty());
  EXPECT_EQ(Processor(fixed, suffix).ProcessToString("окна"), "окно");
  EXPECT_EQ(Processor(fixed, suffix).ProcessToString("столами"), "стол");
}

}  // namespace
}  // namespace lexora::word::stem
