/*
 * Feeds PrepareData gzip bytes built in memory and checks the status and text it returns. Input
 * without a usable gzip header must give kHeader and no text. Once the header is complete, damage
 * further on leaves the status ok, and the tests then compare how much of the text came back.
 */
#include "res/gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/res/gzip_fixture.h"

namespace lexora::res {
namespace {

using testing::Bytes;
using testing::Gzip;

std::string Sample(std::size_t lines) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    s += "строка " + std::to_string(i * 7919 % 100003) + " кошка кошки\n";
  }
  return s;
}

TEST(PrepareDataTest, ReadsOneMember) {
  const std::string text = "кошка кошки кошке\nсталь стали";
  const Prepared p = PrepareData(Gzip(text));
  EXPECT_TRUE(p.status.ok());
  EXPECT_EQ(p.text, text);
}

TEST(PrepareDataTest, EmptyMemberIsEmptyText) {
  const Prepared p = PrepareData(Gzip(""));
  EXPECT_TRUE(p.status.ok());
  EXPECT_EQ(p.text, "");
}

TEST(PrepareDataTest, ConcatenatedMembersAreOneText) {
  // The members meet inside the word "two", so a separator added between them, or a stop after the
  // first, would show.
  const Prepared p = PrepareData(testing::Concat(Gzip("one\ntw"), Gzip("o\nthree\n")));
  EXPECT_TRUE(p.status.ok());
  EXPECT_EQ(p.text, "one\ntwo\nthree\n");
}

TEST(PrepareDataTest, BadStartIsHeaderError) {
  const Bytes good = Gzip("text");
  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row rows[] = {
      {"empty", {}},
      {"plain text", {'h', 'e', 'l', 'l', 'o'}},
      {"magic only", {0x1f, 0x8b}},
      {"cut header", Bytes(good.begin(), good.begin() + 6)},
      {"wrong method", [&] {
         Bytes b = good;
         // Byte 2 of a gzip header is the compression method, and 8 (deflate) is the only one zlib
         // accepts.
         b[2] = 7;
         return b;
       }()},
      {"zlib stream, not gzip", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const Row& row : rows) {
    const Prepared p = PrepareData(row.bytes);
    EXPECT_EQ(p.status.code(), GzipError::kHeader) << row.name;
    EXPECT_EQ(p.text, "") << row.name;
  }
  EXPECT_EQ(PrepareData({}).status.message(), "gzip: invalid header");
}

// Damage after a complete header is no error: the text read so far comes back.
TEST(PrepareDataTest, DamagedBodyGivesTextSoFar) {
  const std::string text = Sample(20000);  // about 600 KB, many deflate blocks
  const Bytes gz = Gzip(text, 1);
  struct Row {
    const char* name;
    Bytes bytes;
    // kPrefix wants a strictly shorter, undamaged beginning of the text, kWhole wants all of it,
    // and kAny checks the status alone.
    enum { kPrefix, kWhole, kAny } expect;
  };
  Bytes bad_crc = gz;
  // The trailer is four checksum bytes and then four length bytes, so the sixth byte from the end
  // lies in the checksum.
  bad_crc[bad_crc.size() - 6] ^= 0xFF;
  Bytes bad_block = gz;
  for (std::size_t i = gz.size() / 2; i < gz.size() / 2 + 64; ++i) bad_block[i] ^= 0x5A;
  const Row rows[] = {
      {"cut in the middle", Bytes(gz.begin(), gz.begin() + gz.size() / 2), Row::kPrefix},
      {"cut before the trailer", Bytes(gz.begin(), gz.end() - 4), Row::kWhole},
      {"cut right after the header", Bytes(gz.begin(), gz.begin() + 10), Row::kPrefix},
      {"checksum mismatch", bad_crc, Row::kWhole},
      // Damaged codes may still decode to some wrong bytes before zlib notices.
      {"damaged block", bad_block, Row::kAny},
      {"trailing garbage", testing::Concat(gz, Bytes{'x', 'y', 'z'}), Row::kWhole},
      {"trailing zeros", testing::Concat(gz, Bytes(100, 0)), Row::kWhole},
  };
  for (const Row& row : rows) {
    const Prepared p = PrepareData(row.bytes);
    EXPECT_TRUE(p.status.ok()) << row.name;
    if (row.expect == Row::kWhole) {
      EXPECT_EQ(p.text, text) << row.name;
    }
    if (row.expect == Row::kPrefix) {
      EXPECT_LT(p.text.size(), text.size()) << row.name;
      EXPECT_EQ(p.text, text.substr(0, p.text.size())) << row.name;
    }
  }
}

TEST(PrepareDataTest, LargeTextRoundTrips) {
  std::string text(3 << 20, 'a');  // compresses a thousandfold: many output rounds
  for (std::size_t i = 0; i < text.size(); i += 4099) text[i] = '\n';
  const Prepared p = PrepareData(Gzip(text));
  EXPECT_TRUE(p.status.ok());
  EXPECT_EQ(p.text, text);
}

}  // namespace
}  // namespace lexora::res
