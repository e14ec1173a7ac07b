#include "res/lines.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <string>
#include <vector>

namespace lexora::res {
namespace {

std::string Dump(const std::vector<std::string_view>& parts) {
  std::string s;
  for (std::string_view p : parts) s += "[" + std::string(p) + "]";
  return s;
}

TEST(ForEachLineTest, SplitsAfterNewline) {
  const struct {
    std::string_view text;
    std::string_view lines;
  } rows[] = {
      {"", ""},
      {"a", "[a]"},
      {"a\n", "[a]"},
      {"a\nb", "[a][b]"},
      {"\n\n", "[][]"},
      {"a\r\nb\r\n", "[a\r][b\r]"},
      {"\nx\n\ny", "[][x][][y]"},
  };
  for (const auto& row : rows) {
    std::vector<std::string_view> lines;
    ForEachLine(row.text, [&](std::string_view l) { lines.push_back(l); });
    EXPECT_EQ(Dump(lines), row.lines) << "text: " << row.text;
  }
}

TEST(ForEachLineTest, MegabyteLine) {
  std::string text = "a\n" + std::string(1 << 20, 'x') + "\nb";
  std::vector<std::size_t> sizes;
  ForEachLine(text, [&](std::string_view l) { sizes.push_back(l.size()); });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1 << 20, 1}));
}

TEST(SplitFieldsTest, UnicodeWhiteSpace) {
  const struct {
    std::string_view line;
    std::string_view fields;
  } rows[] = {
      {"", ""},
      {"   \t ", ""},
      {"a", "[a]"},
      {"  a  b\t", "[a][b]"},
      {"a\rb\r", "[a][b]"},
      {"a\vb\fc", "[a][b][c]"},
      {"a\u0085b", "[a][b]"},  // next line
      {"a\u00a0b", "[a][b]"},  // no-break space
      {"a\u1680b", "[a][b]"},
      {"a\u2003b\u2028c\u2029d", "[a][b][c][d]"},
      {"a\u202fb\u205fc\u3000d", "[a][b][c][d]"},
      {"a\u200bb", "[a\u200bb]"},    // zero width space is not white space
      {"a\u180eb", "[a\u180eb]"},    // Mongolian vowel separator: not since Unicode 6.3
      {"кошка\u00a0кошки", "[кошка][кошки]"},
      {"日本 語", "[日本][語]"},
      {"\xff a \xc2", "[\xff][a][\xc2]"},  // ill-formed bytes stay in fields
      {"\xc2\x85x", "[x]"},
      {"\xe2\x80", "[\xe2\x80]"},  // a cut sequence
  };
  std::vector<std::string_view> fields;
  for (const auto& row : rows) {
    SplitFields(row.line, fields);
    EXPECT_EQ(Dump(fields), row.fields) << "line: " << row.line;
  }
}

TEST(LowerLineTest, FullLowerCasing) {
  const struct {
    std::string_view in;
    std::string_view out;
  } rows[] = {
      {"", ""},
      {"ABC def 123", "abc def 123"},
      {"Из-за  ИЛИ", "из-за  или"},
      {"ЁЛКА Ёж", "ёлка ёж"},
      {"Нижний_Новгород 56.3269", "нижний_новгород 56.3269"},
      {"ΑΒΓ ÄÖÜ", "αβγ äöü"},
      {"İ", "i\u0307"},  // full mapping: longer than the input
      {"A\xff" "B", "a\xff" "b"},
      {"Я\xd0", "я\xd0"},
  };
  std::string buf;
  for (const auto& row : rows) {
    EXPECT_EQ(LowerLine(row.in, buf), row.out) << "line: " << row.in;
  }
}

TEST(LowerLineTest, GrowingLongLine) {
  std::string line;
  for (int i = 0; i < 100000; ++i) line += "İ";
  std::string buf;
  const std::string_view out = LowerLine(line, buf);
  EXPECT_EQ(out.size(), 300000u);
}

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// ICU's root-locale lower case of a line, the reference for LowerLine.
std::string IcuLower(const std::string& line) {
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &status);
  std::string out(line.size() * 3 + 16, '\0');
  const int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()),
                                         line.data(), static_cast<int32_t>(line.size()), &status);
  ucasemap_close(map);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Splitting and lower-casing take shortcuts for ASCII and two-byte
// characters; every character must come out as ICU's properties and case
// mapping say. Each code point is tried between two letters, as a capital
// word, and inside an ill-formed neighbourhood.
TEST(FastPathTest, EveryCodePointAgreesWithIcu) {
  std::vector<std::string_view> fields;
  std::string buf;
  int failures = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF && failures < 10; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string c = Utf8(cp);
    const std::string line = "x" + c + "y";
    SplitFields(line, fields);
    const bool space = u_isUWhiteSpace(static_cast<UChar32>(cp));
    const std::string want = space ? "[x][y]" : "[" + line + "]";
    if (Dump(fields) != want) {
      ++failures;
      ADD_FAILURE() << "SplitFields U+" << std::hex << static_cast<unsigned>(cp);
    }
    // Lower-casing: the whole Latin, Greek and Cyrillic range (where the
    // shortcut lies), and beyond it the white space only (ICU is slow enough
    // that a million calls would cost seconds).
    if (cp < 0x800 || space) {
      for (const std::string& in : {line, "Ж" + c + "Ё", c + "\xd0", "\xd1" + c}) {
        if (LowerLine(in, buf) != IcuLower(in)) {
          ++failures;
          ADD_FAILURE() << "LowerLine U+" << std::hex << static_cast<unsigned>(cp);
        }
      }
    }
  }
}

TEST(CharLengthTest, WellFormedAndIllFormed) {
  const struct {
    std::string_view s;
    std::vector<std::size_t> lengths;
  } rows[] = {
      {"aя€😀", {1, 2, 3, 4}},
      {"\xff\xfe", {1, 1}},
      {"\xc0\x80", {1, 1}},              // overlong
      {"\xed\xa0\x80", {1, 1, 1}},       // surrogate
      {"\xf4\x90\x80\x80", {1, 1, 1, 1}},  // beyond U+10FFFF
      {"\xd0", {1}},
  };
  for (const auto& row : rows) {
    std::vector<std::size_t> got;
    for (std::size_t i = 0; i < row.s.size(); i += got.back()) got.push_back(CharLength(row.s, i));
    EXPECT_EQ(got, row.lengths) << row.s;
  }
}

}  // namespace
}  // namespace lexora::res
