/*
 * Feeds short literal texts to the loaders and compares the tables that come out. The line rules
 * are pinned on the two single-table loaders first, then BuildModel gets four plain texts at once
 * and LoadModel gets four gzip streams. LoadModel reports through a status and fills a model
 * passed by reference, so its tests check both the result and what a failure leaves behind.
 */
#include "classify/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/classify/fakes.h"

namespace lexora::classify {
namespace {

TEST(LoadCounterMap, LineAndFieldRules) {
  const CountMap map = loadCounterMap(
      "a 10\n"
      "b\t 5\r\n"
      "a b 7\n"            // every field but the last forms the key
      "  c   d  e  3  \n"  // runs of white space become single spaces
      "single\n"           // fewer than two fields: skipped
      "\n"
      "   \n"
      "bad x\n"                     // count that does not parse: 0
      "big 99999999999999999999\n"  // beyond the range: the nearest limit
      "small -99999999999999999999\n"
      "b 6\n"          // a later line replaces the earlier
      "Заглавные 2\n"  // lines are not lower-cased
      "nbsp\u00a0key 4\n"
      "last 9");  // a last line without "\n" counts
  // Fourteen lines give ten keys: three lines have fewer than two fields and b occurs twice. The
  // "\r" and U+00A0 count as white space, so b's first count still parses and the nbsp key holds a
  // plain space.
  const CountMap want = {
      {"a", 10},
      {"b", 6},
      {"a b", 7},
      {"c d e", 3},
      {"bad", 0},
      {"big", std::numeric_limits<std::int64_t>::max()},
      {"small", std::numeric_limits<std::int64_t>::min()},
      {"Заглавные", 2},
      {"nbsp key", 4},
      {"last", 9},
  };
  EXPECT_EQ(map, want);
}

TEST(LoadPhrases, LineAndFieldRules) {
  const PhraseMap map = loadPhrases(
      "x a:3 b:1\n"
      "нью_йорк   город:2\t\tстрана:1\n"
      "alone\n"
      "y a:1\n"
      "y b:2 junk c:x\n"  // replaces the earlier y; fields kept as text
      "z a:1");
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("x").Text(), "a:3 b:1");
  EXPECT_EQ(map.at("нью_йорк").Text(), "город:2 страна:1");
  // The second y line replaces the whole entry. Were the two merged, a:1 would still show.
  EXPECT_EQ(map.at("y").Text(), "b:2 junk c:x");
  EXPECT_EQ(map.at("z").Text(), "a:1");
}

TEST(BuildModel, ReadsAllFourTexts) {
  const Model model = BuildModel({
      .categories = "a 10\nb 5\n",
      .documents = "doc1 1\ndoc2 1\ndoc3 1\n",
      .phrases = "x a:3 b:1\n",
      .meta = "phrases_total 1\ndocuments_total 12\n",
  });
  EXPECT_EQ(model.categories.size(), 2u);
  EXPECT_EQ(model.documents.size(), 3u);
  // The total comes from the meta row of that name, not from the rows of the documents table,
  // which number 3 here.
  EXPECT_EQ(model.documents_total, 12);
  EXPECT_EQ(model.phrases.size(), 1u);
}

TEST(BuildModel, MissingTotalIsZero) {
  const Model model =
      BuildModel({.categories = "", .documents = "", .phrases = "", .meta = "phrases_total 5\n"});
  EXPECT_EQ(model.documents_total, 0);
  EXPECT_TRUE(model.categories.empty());
  EXPECT_TRUE(model.phrases.empty());
}

// The span points into the string and copies nothing, so the string must outlive it. That is why
// the gzip results below are named locals and not temporaries.
std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(LoadModel, DecompressesFourTexts) {
  const std::string categories = testing::Gzip("a 10\nb 5\n");
  const std::string documents = testing::Gzip("d1 1\nd2 1\n");
  const std::string phrases = testing::Gzip("x a:3 b:1\n");
  const std::string meta = testing::Gzip("documents_total 2\n");
  Model model;
  ASSERT_TRUE(LoadModel({.categories = Bytes(categories),
                          .documents = Bytes(documents),
                          .phrases = Bytes(phrases),
                          .meta = Bytes(meta)},
                         model).ok());
  EXPECT_EQ(model.categories.size(), 2u);
  EXPECT_EQ(model.documents.size(), 2u);
  EXPECT_EQ(model.documents_total, 2);
  EXPECT_EQ(model.phrases.at("x").Text(), "a:3 b:1");
}

TEST(LoadModel, BrokenStreamFailsAndLeavesTheModel) {
  const std::string good = testing::Gzip("a 1\n");
  const std::string notGzip = "a 1\n";
  for (int broken = 0; broken < 4; ++broken) {
    // Each round breaks one text and keeps three good: rounds 0 and 2 pass an empty span, rounds 1
    // and 3 plain text that is no gzip stream.
    const std::span<const unsigned char> texts[4] = {
        broken == 0 ? std::span<const unsigned char>() : Bytes(good),
        broken == 1 ? Bytes(notGzip) : Bytes(good),
        broken == 2 ? std::span<const unsigned char>() : Bytes(good),
        broken == 3 ? Bytes(notGzip) : Bytes(good),
    };
    Model model =
        BuildModel({.categories = "keep 1\n", .documents = "", .phrases = "", .meta = ""});
    EXPECT_FALSE(LoadModel(
        {.categories = texts[0], .documents = texts[1], .phrases = texts[2], .meta = texts[3]},
        model).ok())
        << "broken text " << broken;
    // The size alone would not notice a replaced table, since the good text "a 1" also makes one
    // category. The check for "keep" tells the two apart.
    EXPECT_EQ(model.categories.size(), 1u) << "broken text " << broken;
    EXPECT_TRUE(model.categories.contains("keep")) << "broken text " << broken;
  }
}

}  // namespace
}  // namespace lexora::classify
