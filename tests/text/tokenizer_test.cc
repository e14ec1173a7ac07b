#include "text/tokenizer.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "text/utf8.h"

// The fuzz target's checks (fuzz/tokenizer_fuzz.cc), run here over random
// inputs so that every build tests them, not only the clang fuzz build.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace lexora::text {
namespace {

using Tokens = std::vector<std::string>;

Tokens Drain(Tokenizer& t) {
  Tokens out;
  while (auto token = t.Token()) {
    EXPECT_FALSE(token->empty());
    out.emplace_back(*token);
  }
  EXPECT_FALSE(t.Token().has_value()) << "end of input must repeat";
  return out;
}

Tokens Tokenize(std::string_view text, Tokenizer::Options options = {}) {
  auto [t, status] = Tokenizer::New(text, options);
  if (!t) {
    ADD_FAILURE() << "New failed: " << status.message();
    return {};
  }
  return Drain(*t);
}

std::string Show(const Tokens& tokens) {
  std::string out;
  for (const auto& t : tokens) out += "«" + t + "» ";
  return out;
}

// Hands out at most `step` bytes per call, to cut UTF-8 sequences, gzip
// headers and tokens at every possible place.
class TrickleReader final : public Reader {
 public:
  TrickleReader(std::string_view text, std::size_t step) : rest_(text), step_(step) {}
  std::size_t Read(char* dst, std::size_t size) override {
    std::size_t n = std::min({size, step_, rest_.size()});
    std::copy_n(rest_.data(), n, dst);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
  std::size_t step_;
};

// One gzip member of `text` (level 0 keeps the body's bytes readable, so a
// test can cut it at a known place).
std::string Gzip(std::string_view text, int level = Z_BEST_COMPRESSION) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Row {
  const char* input;
  Tokens want;
};

// Each row runs four ways: in memory, through a reader handing out one byte
// at a time, through a std::istream, and gzip-compressed.
void CheckRows(const std::vector<Row>& rows, Tokenizer::Options options = {}) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("input «") + row.input + "», want " + Show(row.want));
    EXPECT_EQ(Tokenize(row.input, options), row.want) << "in memory";

    TrickleReader trickle(row.input, 1);
    auto bytewise = Tokenizer::New(trickle, options);
    ASSERT_TRUE(bytewise.tokenizer);
    EXPECT_EQ(Drain(*bytewise.tokenizer), row.want) << "one byte per read";

    std::istringstream in(row.input);
    auto stream = Tokenizer::New(in, options);
    ASSERT_TRUE(stream.tokenizer);
    EXPECT_EQ(Drain(*stream.tokenizer), row.want) << "istream";

    std::string packed = Gzip(row.input);
    TrickleReader packedTrickle(packed, 3);
    auto gz = Tokenizer::New(packedTrickle, options);
    ASSERT_TRUE(gz.tokenizer) << gz.status.message();
    EXPECT_EQ(Drain(*gz.tokenizer), row.want) << "gzip";
  }
}

TEST(TokenizerTest, NormalisationAndCharacterClasses) {
  CheckRows({
      {"", {}},
      {" \t\r\n ", {}},
      {"Ёлка", {"елка"}},
      {"ЁЛКА ёж", {"елка", "еж"}},
      {"À", {"a"}},
      {"Ê ê à", {"e", "e", "a"}},
      {"é", {"é"}},
      {"a—b", {"a", "-", "b"}},
      {"a–b", {"a", "-", "b"}},
      {"a-b", {"a-b"}},
      {"“Hi”", {"\"", "hi", "\""}},
      {"″x″", {"\"", "x", "\""}},
      {"wait…", {"wait", "."}},
      {"a…b", {"a.b"}},
      {"word\u200Bword", {"word", "word"}},
      {"a\u200Cb\u200Dc\uFEFFd", {"a", "b", "c", "d"}},
      {"a\u00A0b\u3000c\u0085d", {"a", "b", "c", "d"}},
      {"e\u0301x", {"e", "x"}},
      {"x__y _", {"x__y", "_"}},
      {"a+b №1", {"a", "+", "b", "№", "1"}},
      {"a$b €5 x²", {"a", "b", "5", "x"}},
      {"`quoted`", {"'", "quoted", "'"}},
      {"İSTANBUL", {"istanbul"}},
      // Mixed scripts join when nothing separates them.
      {"Москва-City abcабв ΑΒΓ", {"москва-city", "abcабв", "αβγ"}},
      {"中文 テスト", {"中文", "テスト"}},
      {"مرحبا بالعالم", {"مرحبا", "بالعالم"}},
      // Decimal digits of other scripts are word characters, other numbers
      // are not.
      {"٣٤ १२ １２ ½ Ⅻ", {"٣٤", "१२", "１２"}},
      {"v٣.٤", {"v٣.٤"}},
      // Above U+FFFF: letters are lower-cased, emoji are dropped.
      {"𐐀𐐁 𝐀𝐁", {"𐐨𐐩", "𝐀𝐁"}},
      {"a😀b", {"a", "b"}},
      {"#tag😀", {"#tag"}},
      // Bytes that start no valid sequence read as U+FFFD, one byte each.
      {"a\xFF"
       "b",
       {"a", "b"}},
      {"ab\xED\xA0\x80"
       "cd",
       {"ab", "cd"}},
      {"\xC0\xAFx\xE2\x82", {"x"}},
      {"\xF4\x90\x80\x80z", {"z"}},
      {"\xC3", {}},
  });
}

// The edge-case tables of the state machine and the cases a reader of it
// would worry about.
TEST(TokenizerTest, StateMachine) {
  CheckRows({
      {"Hello, World!", {"hello", ",", "world", "!"}},
      {"Etc. More", {"etc", ".", "more"}},
      {"end.", {"end", "."}},
      {"e-mail", {"e-mail"}},
      {"3.14", {"3.14"}},
      {"1,000", {"1", ",", "000"}},
      {"12:30", {"12:30"}},
      {"-5", {"-", "5"}},
      {"5%", {"5", "%"}},
      {"$5", {"5"}},
      {"x++", {"x", "+", "+"}},
      {"№5", {"№", "5"}},
      {"a...b", {"a", ".", ".", ".", "b"}},
      {"e.g.", {"e.g", "."}},
      {"Ab.Cd@X", {"ab.cd@x"}},
      {"a@", {"a", "@"}},
      {"don't", {"don't"}},
      {"l’homme", {"l'homme"}},
      {"rock'n'roll", {"rock'n", "'", "roll"}},
      {"'quoted'", {"'", "quoted", "'"}},
      {"dogs' toys", {"dogs", "'", "toys"}},
      {"See HTTPS://X/a?b=1, ok", {"see", "https://x/a?b=1,", "ok"}},
      {"http:x", {"http", ":", "x"}},
      {"http:/x", {"http", ":", "/", "x"}},
      {"http:", {"http", ":"}},
      {"http://", {"http://"}},
      {"ftp.a.b", {"ftp.a.b"}},
      {"mailto:a@b", {"mailto:a@b"}},
      {"#Tag2024", {"#tag2024"}},
      {"#a#b", {"#a", "#b"}},
      {"#a-b", {"#a", "-", "b"}},
      {"# x", {"#", "x"}},
      {"a.#b", {"a", ".", "#b"}},
      {"@user.", {"@user", "."}},
      {"@ x", {"x"}},
      {"@@x", {"@x"}},
      {"x__y", {"x__y"}},
      // A connector or apostrophe at the very end of the input.
      {"a-", {"a", "-"}},
      {"a/", {"a", "/"}},
      {"a:", {"a", ":"}},
      {"don'", {"don", "'"}},
      {"o'k", {"o'k"}},
      {"#", {"#"}},
      {"@", {}},
      {"x @", {"x"}},
      {"@a", {"@a"}},
      // Connectors before punctuation, a hash, an other character.
      {"a-, b", {"a", "-", ",", "b"}},
      {"a-#b", {"a", "-", "#b"}},
      {"a.$", {"a", "."}},
      {"a#b", {"a", "#b"}},
      {"a'#", {"a", "'", "#"}},
      {"a'b#", {"a'b", "#"}},
      {"@a.b", {"@a", ".", "b"}},
      {"@a's", {"@a", "'", "s"}},
      // Web addresses: to the end of input, through punctuation and other
      // characters, ended by any space; schemes in any case.
      {"see http://x.y/z?q=1", {"see", "http://x.y/z?q=1"}},
      {"file:///etc/hosts sftp://h:22", {"file:///etc/hosts", "sftp://h:22"}},
      {"http://a.b/€x\xFF", {"http://a.b/€x\uFFFD"}},
      {"http://a\u00A0b", {"http://a", "b"}},
      {"http://a-b", {"http://a-b"}},
      {"http://a—b", {"http://a", "-", "b"}},
      {"hTTp://A", {"http://a"}},
      {"httpx://a", {"httpx", ":", "/", "/", "a"}},
      {"http:/", {"http", ":", "/"}},
      {"http:/—", {"http", ":", "/", "-"}},
      {"http:/,", {"http", ":", "/", ","}},
      {"http:#a", {"http", ":", "#a"}},
      {"https:'", {"https", ":", "'"}},
      // Dashes split even where a hyphen would join.
      {"a.—b", {"a", ".", "-", "b"}},
      {"#a—b", {"#a", "-", "b"}},
      {"don'—t", {"don", "'", "-", "t"}},
      {"it's—x", {"it's", "-", "x"}},
      {"@a—b", {"@a", "-", "b"}},
  });
}

TEST(TokenizerTest, CaseSensitive) {
  CheckRows(
      {
          {"Hello", {"Hello"}},
          {"Ё ё", {"е", "е"}},
          {"ÀÊ", {"ae"}},
          {"HTTP://X/Y", {"HTTP://X/Y"}},
          {"İle:X", {"İle:X"}},
          {"FİLE:X", {"FİLE", ":", "X"}},
          {"FİLE://x", {"FİLE://x"}},
      },
      {.caseSensitive = true});
}

// Every code point against the Unicode data: class, simple lower-case
// mapping and the rewrite table, in three contexts (alone, inside a word,
// inside a web address).
TEST(TokenizerTest, EveryCodePointMatchesUnicodeData) {
  auto encode = [](char32_t cp) {
    std::string s;
    AppendUtf8(s, cp);
    return s;
  };
  auto rewrite = [](char32_t cp) -> char32_t {
    switch (cp) {
      case 0x60:
      case 0x2019:
        return 0x27;
      case 0x451:
      case 0x401:
        return 0x435;
      case 0x201C:
      case 0x201D:
      case 0x2033:
        return 0x22;
      case 0x2026:
        return 0x2E;
      case 0x2014:
      case 0x2013:
        return 0x2D;
      case 0xEA:
      case 0xCA:
        return 0x65;
      case 0xE0:
      case 0xC0:
        return 0x61;
      default:
        return cp;
    }
  };
  // What one code point must give in its three contexts; empty for the
  // special characters, which have rows of their own.
  auto expect = [&](char32_t cp, Tokens* want) {
    char32_t n = rewrite(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
    if (n == '#' || n == '@' || n == '.' || n == '-' || n == '/' || n == ':' || n == '\'') {
      return false;
    }
    auto c = static_cast<UChar32>(n);
    std::uint32_t mask = U_GET_GC_MASK(c);
    bool space = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || n == 0x200B || n == 0x200C ||
                 n == 0x200D || n == 0xFEFF;
    bool alnum = (mask & (U_GC_L_MASK | U_GC_ND_MASK)) != 0 || n == '_';
    bool punct = (mask & U_GC_P_MASK) != 0 || n == '+' || n == 0x2116;
    std::string y = encode(n);
    if (space) {
      want->insert(want->end(), {"a", "b", "http://a", "b"});
    } else if (alnum) {
      want->insert(want->end(), {y, "a" + y + "b", "http://a" + y + "b"});
    } else if (punct) {
      want->insert(want->end(), {y, "a", y, "b", "http://a" + y + "b"});
    } else {
      want->insert(want->end(), {"a", "b", "http://a" + y + "b"});
    }
    return true;
  };
  auto context = [&](char32_t cp) {
    std::string x = encode(cp);
    return " " + x + " a" + x + "b http://a" + x + "b ";
  };
  // All of planes 0 to 3 and 14 (every assigned character), a sample of the
  // unassigned and private-use planes; 256 code points per tokenizer.
  std::vector<char32_t> points;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    bool assigned = cp < 0x40000 || (cp >= 0xE0000 && cp < 0xF0000);
    if (assigned || cp % 251 == 0) points.push_back(cp);
  }
  int failures = 0;
  for (std::size_t from = 0; from < points.size() && failures < 20; from += 256) {
    std::string text;
    Tokens want;
    std::size_t to = std::min(points.size(), from + 256);
    for (std::size_t i = from; i < to; ++i) {
      if (expect(points[i], &want)) text += context(points[i]);
    }
    if (Tokenize(text) == want) continue;
    for (std::size_t i = from; i < to && failures < 20; ++i) {  // find the culprit
      Tokens one;
      if (!expect(points[i], &one)) continue;
      Tokens got = Tokenize(context(points[i]));
      if (got != one) {
        ++failures;
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(points[i]) << ": got "
                      << Show(got) << "want " << Show(one);
      }
    }
  }
}

TEST(TokenizerTest, EndOfInputRepeats) {
  auto [t, status] = Tokenizer::New("one");
  ASSERT_TRUE(t) << status.message();
  EXPECT_EQ(t->Token(), "one");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(t->Token().has_value());
  t->Close();
  t->Close();
  EXPECT_FALSE(t->Token().has_value());
}

TEST(TokenizerTest, LongTokensAcrossTheInputWindow) {
  std::string word(10000, 'a');
  std::string cyr;
  for (int i = 0; i < 3001; ++i) cyr += "Ж";  // odd byte count puts a cut inside a letter
  std::string address = "http://" + std::string(9000, 'x') + "/ё";
  std::string text = word + " " + cyr + " " + address + " end";
  Tokens want = {word, "", address, "end"};
  for (int i = 0; i < 3001; ++i) want[1] += "ж";
  want[2] = "http://" + std::string(9000, 'x') + "/е";
  std::istringstream in(text);
  auto [t, status] = Tokenizer::New(in);
  ASSERT_TRUE(t) << status.message();
  EXPECT_EQ(Drain(*t), want);
}

TEST(TokenizerTest, GzipInput) {
  std::string text = "Привет, мир! Hello world ";
  std::string two = Gzip(text) + Gzip("second member", 1);
  {
    auto [t, status] = Tokenizer::New(two);
    ASSERT_TRUE(t) << status.message();
    EXPECT_EQ(Drain(*t), (Tokens{"привет", ",", "мир", "!", "hello", "world", "second", "member"}));
  }
  // Extra header fields (name, comment, extra, header CRC) are skipped.
  {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    unsigned char extra[] = {'a', 'b', 2, 0, 'x', 'y'};
    char name[] = "file.txt";
    char comment[] = "a comment";
    gz_header h{};
    h.extra = extra;
    h.extra_len = sizeof extra;
    h.name = reinterpret_cast<Bytef*>(name);
    h.comment = reinterpret_cast<Bytef*>(comment);
    h.hcrc = 1;
    ASSERT_EQ(deflateSetHeader(&z, &h), Z_OK);
    std::string in = "with header fields";
    std::string out(256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    TrickleReader r(out, 1);
    auto [t, status] = Tokenizer::New(r);
    ASSERT_TRUE(t) << status.message();
    EXPECT_EQ(Drain(*t), (Tokens{"with", "header", "fields"}));

    std::string badCrc = out;
    std::size_t hcrcAt = 10 + sizeof extra + 2 + sizeof name + sizeof comment;
    badCrc[hcrcAt] ^= 1;
    EXPECT_FALSE(Tokenizer::New(badCrc).tokenizer);
  }
}

TEST(TokenizerTest, BrokenGzipHeaderFailsNew) {
  std::string good = Gzip("text");
  std::string badMethod = good;
  badMethod[2] = 7;
  std::string reservedFlag = good;
  reservedFlag[3] = static_cast<char>(0x20);
  for (const std::string& input :
       {std::string("\x1F\x8B"), good.substr(0, 6), badMethod, reservedFlag}) {
    auto result = Tokenizer::New(input);
    EXPECT_FALSE(result.tokenizer);
    EXPECT_FALSE(result.status.ok());
    std::istringstream in(input);
    EXPECT_FALSE(Tokenizer::New(in).tokenizer);
  }
  // Short or merely similar inputs are plain text.
  EXPECT_EQ(Tokenize("\x1F"), Tokens{});
  EXPECT_EQ(Tokenize("\x1F\x8A x"), Tokens{"x"});
}

TEST(TokenizerTest, DamagedGzipBodyEndsTheInput) {
  // Level 0 stores the text as is: the cut point is a known place in it.
  std::string stored = Gzip("alpha beta gamma delta", 0);
  std::size_t bodyAt = 10 + 5;  // header, then the stored block's 5-byte head
  EXPECT_EQ(Tokenize(stored.substr(0, bodyAt + 9)), (Tokens{"alpha", "bet"}));

  // A good member, then one whose block head is damaged: the first is read
  // whole, the input ends at the damage.
  std::string broken = Gzip("gone", 0);
  broken[10 + 3] ^= 0x55;  // the stored block's length check
  EXPECT_EQ(Tokenize(Gzip("one two ") + broken), (Tokens{"one", "two"}));

  // A wrong CRC in the trailer: the member's text is read, what follows is not.
  std::string badTrailer = Gzip("first ");
  badTrailer[badTrailer.size() - 8] ^= 1;
  EXPECT_EQ(Tokenize(badTrailer + Gzip("second")), (Tokens{"first"}));

  // Garbage after a member ends the input like its end.
  EXPECT_EQ(Tokenize(Gzip("last word") + "junk"), (Tokens{"last", "word"}));
}

TEST(TokenizerTest, CloseEndsCompressedInput) {
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "word ";
  std::string packed = Gzip(big);
  auto [t, status] = Tokenizer::New(packed);
  ASSERT_TRUE(t) << status.message();
  EXPECT_EQ(t->Token(), "word");
  t->Close();
  int rest = static_cast<int>(Drain(*t).size());
  EXPECT_LT(rest, 5000 - 1);  // only what was already decompressed
}

// Random texts built from the pieces the state machine reacts to; each input
// runs through the fuzz target's checks: no empty token, valid UTF-8 tokens,
// the queue never overflows (asserted where asserts are on), the same stream
// from memory, from a reader in small pieces and through gzip.
TEST(TokenizerTest, RandomTextsKeepTheStreamSound) {
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "9",
                                           "_",
                                           "ж",
                                           "Ё",
                                           " ",
                                           "\n",
                                           "\t",
                                           ".",
                                           "-",
                                           "/",
                                           ":",
                                           "@",
                                           "#",
                                           "'",
                                           ",",
                                           "+",
                                           "$",
                                           "http",
                                           "HTTPS",
                                           "ftp",
                                           "file",
                                           "://",
                                           "’",
                                           "`",
                                           "—",
                                           "–",
                                           "…",
                                           "“",
                                           "\u200B",
                                           "\u00A0",
                                           "\u0301",
                                           "😀",
                                           "𐐀",
                                           "٣",
                                           "中",
                                           "\xFF",
                                           "\xC3",
                                           "\xE2\x82",
                                           "\xED\xA0\x80",
                                           "\x1F\x8B",
                                           "№",
                                           "ê"};
  std::uint64_t state = 12345;
  auto next = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(state >> 33);
  };
  for (int i = 0; i < 3000; ++i) {
    std::string input(1, static_cast<char>(next() & 0x1F));
    for (unsigned n = next() % 40; n > 0; --n) input += pieces[next() % pieces.size()];
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace lexora::text
