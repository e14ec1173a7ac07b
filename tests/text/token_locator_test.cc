#include "text/token_locator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/shared_text.h"
#include "text/tokenizer.h"
#include "text/utf8.h"

namespace lexora::text {
namespace {

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  auto made = Tokenizer::New(text);
  while (auto t = made.tokenizer->Token()) out.emplace_back(*t);
  return out;
}

// Every token of `text` located; each cut is the token again when tokenized
// alone, and the cuts come in order without overlap.
std::vector<std::string> Cuts(std::string_view text) {
  std::vector<std::string> cuts;
  TokenLocator locator(text);
  std::size_t last_end = 0;
  for (const std::string& token : Tokens(text)) {
    const auto range = locator.Next(token);
    if (!range) {
      ADD_FAILURE() << "lost at token \"" << token << "\" of: " << text;
      break;
    }
    EXPECT_LE(last_end, range->begin) << token;
    last_end = range->end;
    const std::string cut(text.substr(range->begin, range->end - range->begin));
    EXPECT_EQ(Tokens(cut), std::vector<std::string>{token}) << "cut \"" << cut << "\" of: " << text;
    cuts.push_back(cut);
  }
  return cuts;
}

TEST(TokenLocatorTest, CutsEachTokenFromTheText) {
  struct Row {
    std::string text;
    std::vector<std::string> cuts;
  };
  const std::vector<Row> rows = {
      {"Ёлки в МОСКВЕ.", {"Ёлки", "в", "МОСКВЕ", "."}},
      // A dash is a token of its own, a hyphen joins; quotes and the ellipsis
      // are rewritten to ASCII.
      {"Ростов-на-Дону — «Газпром»…", {"Ростов-на-Дону", "—", "«", "Газпром", "»", "…"}},
      {"д’Артаньян, 3.14 и http://a.ru/x?y", {"д’Артаньян", ",", "3.14", "и", "http://a.ru/x?y"}},
      // Invalid bytes and astral characters between tokens.
      {"\xFF\xFEПутин 😀 \xC3Песков", {"Путин", "Песков"}},
      {"#тег @имя a@b.c", {"#тег", "@имя", "a@b.c"}},
  };
  for (const Row& r : rows) EXPECT_EQ(Cuts(r.text), r.cuts) << r.text;
}

TEST(TokenLocatorTest, LocatesEveryTokenOfRealText) {
  EXPECT_GT(Cuts(shared_data::Fixture(shared_data::kNewsFixture)).size(), 200u);
  Cuts(shared_data::Read(shared_data::kNews, 1 << 20));  // more when present
}

TEST(TokenLocatorTest, ATokenNotInTheTextLosesTheRest) {
  TokenLocator locator("один два");
  EXPECT_FALSE(locator.Next("три"));
  EXPECT_FALSE(locator.Next("один"));
}

// Offsets of mentions count code points, each ill-formed byte as one.
TEST(Utf8Test, CountsCodePointsAndIllFormedBytes) {
  const std::vector<std::pair<std::string, std::size_t>> rows = {
      {"", 0},          {"abc", 3},          {"Путин", 5},         {"😀 ё", 3},
      {"\xFF", 1},      {"\xD0", 1},         {"\xD0x", 2},         {"\xC0\x80", 2},
      {"\xED\xA0\x80", 3}, {"\xE2\x82", 2}, {"\xF0\x9F\x98", 3}, {"a\xF5\x80\x80\x80", 5},
  };
  for (const auto& [s, n] : rows) EXPECT_EQ(CountCodePoints(s), n) << s;
  std::size_t len = 0;
  EXPECT_EQ(DecodeUtf8("ж", 0, &len), U'ж');
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(DecodeUtf8("\xE2\x82", 0, &len), 0xFFFDu);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(DecodeUtf8("😀", 0, &len), U'😀');
  EXPECT_EQ(len, 4u);
}

}  // namespace
}  // namespace lexora::text
