#include "miner/mentions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lexora::miner {
namespace {

// The code points [start, end) of UTF-8 text, each invalid byte one point.
std::string CutCodePoints(const std::string& s, std::size_t start, std::size_t end) {
  std::size_t cp = 0, i = 0, from = std::string::npos;
  while (i <= s.size()) {
    if (cp == start) from = i;
    if (cp == end) return s.substr(from, i - from);
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    i += n;
    ++cp;
  }
  return "<out of range>";
}

std::string Dump(const std::vector<Mention>& ms) {
  std::string out;
  for (const Mention& m : ms) {
    if (!out.empty()) out += " | ";
    out += m.name + "=" + m.text + "@" + std::to_string(m.start);
  }
  return out;
}

const std::vector<Name> kNames = {
    {NameKind::kPerson, "владимир путин"}, {NameKind::kPerson, "дмитрий песков"},
    {NameKind::kOrg, "газпром"},           {NameKind::kCountry, "россия"},
    {NameKind::kPlace, "москва"},          {NameKind::kPlace, "ростов-на-дону"},
    {NameKind::kOrg, "at&t"},
};

TEST(FindMentionsTest, Table) {
  struct Row {
    std::string field;
    bool html;
    std::string want;
  };
  const std::vector<Row> rows = {
      {"Владимир Путин прилетел в Москву.", false, "владимир путин=Владимир Путин@0 | москва=Москву@26"},
      // A lone surname is the person; cases and ё.
      {"Встреча Путина с «Газпромом» в Ростове-на-Дону", false,
       "владимир путин=Путина@8 | газпром=Газпромом@18 | ростов-на-дону=Ростове-на-Дону@31"},
      // Emoji and other astral characters count one code point each.
      {"😀😀 Россия и Пескову", false, "россия=Россия@3 | дмитрий песков=Пескову@12"},
      // Words of a name do not join across other words or punctuation.
      {"Владимир сказал: Путин", false, "владимир путин=Путин@17"},
      {"москвоведы и газопровод", false, ""},  // longer words are other words
      // HTML: offsets into the source; tags end words, references are read.
      {"<p>В&nbsp;<b>Москве</b> и <i>Владимир</i> Путин</p>", true,
       "москва=Москве@13 | владимир путин=Путин@42"},
      {"<script>var Москва = 1;</script><p>AT&amp;T и Россия</p>", true,
       "at&t=AT&amp;T@35 | россия=Россия@46"},
      {"<!-- Москва --><p>Мос&#x43a;ва</p>", true, "москва=Мос&#x43a;ва@18"},
  };
  for (const Row& r : rows) {
    const std::vector<Mention> got = FindMentions(r.field, r.html, kNames);
    EXPECT_EQ(Dump(got), r.want) << r.field;
    for (const Mention& m : got) {
      EXPECT_EQ(CutCodePoints(r.field, m.start, m.end), m.text) << r.field;
    }
  }
}

TEST(FindMentionsTest, HostileTextStaysBounded) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "Москва ";
  const std::vector<Mention> got = FindMentions(text, false, kNames);
  EXPECT_EQ(got.size(), 1000u);  // the first thousand of one name
  EXPECT_EQ(got.back().start, 999u * 7);
}

}  // namespace
}  // namespace lexora::miner
