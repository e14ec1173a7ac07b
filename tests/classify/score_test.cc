/*
 * Checks the weights Score gives for a list of tokens against numbers worked out by hand. Each
 * model is built from literal texts, so a test shows all the counts its result depends on. The
 * expected values follow one path: a token adds count * count / category count / token total to
 * each of its categories, the sums are scaled by the prior, and the result is divided by the root
 * of the sum of squares. The last test runs the same path over tables with missing, zero, negative
 * or overflowing counts.
 */
#include "classify/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace lexora::classify {
namespace {

// The default documents and meta give a prior of 2/7. It scales all scores alike and drops out in
// the final division, so most tests can leave both out.
Model MakeModel(std::string_view categories, std::string_view phrases,
                std::string_view documents = "d1 1\nd2 1\n",
                std::string_view meta = "documents_total 7\n") {
  return BuildModel(
      {.categories = categories, .documents = documents, .phrases = phrases, .meta = meta});
}

// Copies the weights into an ordered map, so that a whole result compares with a literal whatever
// order Weights iterates in.
std::map<std::string, double> Sorted(const Weights& w) { return {w.begin(), w.end()}; }

TEST(Score, WorkedExample) {
  const Model model = MakeModel("a 10\nb 5\n", "x a:3 b:1\n");
  const Weights w = Score(model, {"x"});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w.at("a"), 0.976187, 1e-6);
  EXPECT_NEAR(w.at("b"), 0.216930, 1e-6);
  // The scores before the prior are a = 0.225 and b = 0.05.
  const double norm = std::sqrt(0.225 * 0.225 + 0.05 * 0.05);
  // x has the total 3 + 1 = 4, so a = 9 / 10 / 4 = 0.225 and b = 1 / 5 / 4 = 0.05. The norm is
  // about 0.230489, which gives the decimals above.
  EXPECT_DOUBLE_EQ(w.at("a"), 0.225 / norm);
  EXPECT_DOUBLE_EQ(w.at("b"), 0.05 / norm);
}

TEST(Score, PriorCancelsForAnyPositiveDocumentCounts) {
  const Weights base = Score(MakeModel("a 10\nb 5\n", "x a:3 b:1\n"), {"x"});
  // The priors are 1, 3/1000000 and about 1.1e-19. Even the squares of scores scaled by the last
  // stay far above the smallest double, so the norm does not become 0.
  const std::pair<std::string_view, std::string_view> docs[] = {
      {"d 1\n", "documents_total 1\n"},
      {"d1 1\nd2 2\nd3 3\n", "documents_total 1000000\n"},
      {"d 1\n", "documents_total 9223372036854775807\n"},
  };
  for (const auto& [documents, meta] : docs) {
    const Weights w = Score(MakeModel("a 10\nb 5\n", "x a:3 b:1\n", documents, meta), {"x"});
    ASSERT_EQ(w.size(), 2u) << meta;
    EXPECT_NEAR(w.at("a"), base.at("a"), 1e-15) << meta;
    EXPECT_NEAR(w.at("b"), base.at("b"), 1e-15) << meta;
  }
}

TEST(Score, SumsOverDistinctTokens) {
  // x: a += 9/10/4, b += 1/5/4; y: a += 4/10/6, c += 4/2/6.
  const Model model = MakeModel("a 10\nb 5\nc 2\n", "x a:3 b:1\ny a:2 c:4\n");
  const Weights w = Score(model, {"x", "y", "unknown"});
  // Only a is fed by both tokens: 0.225 from x and about 0.0667 from y, whose total is 6. The
  // token "unknown" has no entry and adds nothing.
  const double a = 9.0 / 10 / 4 + 4.0 / 10 / 6;
  const double b = 1.0 / 5 / 4;
  const double c = 16.0 / 2 / 6;
  const double norm = std::sqrt(a * a + b * b + c * c);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w.at("a"), a / norm, 1e-12);
  EXPECT_NEAR(w.at("b"), b / norm, 1e-12);
  EXPECT_NEAR(w.at("c"), c / norm, 1e-12);
}

TEST(Score, CategoryNamesShowSpaces) {
  const Model model = MakeModel("сельское_хозяйство 4\n", "урожай сельское_хозяйство:2\n");
  const Weights w = Score(model, {"урожай"});
  // Both tables are matched by the name with "_"; the space appears only in the result. A single
  // category with a positive score always ends at 1.
  EXPECT_EQ(Sorted(w), (std::map<std::string, double>{{"сельское хозяйство", 1.0}}));
}

TEST(Score, FieldRules) {
  // A field without ":" is ignored; "a:x" counts 0 but still scores a with 0.
  const Model model = MakeModel("a 10\nb 5\n", "x junk a:x b:2\n");
  const Weights w = Score(model, {"x"});
  // The total is 0 + 2, so b = 4 / 5 / 2 = 0.4 before the division. Being scored is enough for a
  // to be listed.
  EXPECT_EQ(Sorted(w), (std::map<std::string, double>{{"a", 0.0}, {"b", 1.0}}));
}

TEST(Score, NoKnownTokenGivesEmptyResult) {
  const Model model = MakeModel("a 10\n", "x a:3\n");
  EXPECT_TRUE(Score(model, {}).empty());
  EXPECT_TRUE(Score(model, {"y", "z"}).empty());
  EXPECT_TRUE(Score(Model{}, {"x"}).empty());
}

// Models that break the table conditions must still give finite weights
// whose squares add up to 1 (or all 0 when nothing scored above 0).
struct BrokenRow {
  // The four texts stand in the order of MakeModel's parameters. A category that must be skipped
  // is left out of want, which differs from listing it with 0.
  std::string name;
  std::string categories, phrases, documents, meta;
  std::map<std::string, double> want;
};

TEST(Score, BrokenModelsGiveFiniteWeights) {
  // A category without a positive count is skipped, but its field still counts in the token's
  // total. A token whose total is not positive is dropped whole: 1 - 1 is 0, and twice 2^63 - 1
  // wraps to -2. In the three documents rows a = 9 / 10 / 6 = 0.15 and b = 0.3, hence 1 : 2 over
  // the root of 5. The prior there would be infinite, negative or 0, and 1 takes its place.
  const BrokenRow rows[] = {
      {"category without a row",
       "a 10\n",
       "x a:3 b:1\n",
       "d 1\n",
       "documents_total 2\n",
       {{"a", 1.0}}},
      {"category with count 0",
       "a 10\nb 0\n",
       "x a:3 b:1\n",
       "d 1\n",
       "documents_total 2\n",
       {{"a", 1.0}}},
      {"category with a negative count",
       "a 10\nb -5\n",
       "x a:3 b:1\n",
       "d 1\n",
       "documents_total 2\n",
       {{"a", 1.0}}},
      {"token counts adding up to 0",
       "a 10\nb 5\n",
       "x a:1 b:-1\ny b:2\n",
       "d 1\n",
       "documents_total 2\n",
       {{"b", 1.0}}},
      {"token counts adding up below 0",
       "a 10\nb 5\n",
       "x a:-3\ny b:2\n",
       "d 1\n",
       "documents_total 2\n",
       {{"b", 1.0}}},
      {"token counts wrapping around",
       "a 10\nb 5\n",
       "x a:9223372036854775807 b:9223372036854775807\ny b:2\n",
       "d 1\n",
       "documents_total 2\n",
       {{"b", 1.0}}},
      {"only zero counts", "a 10\n", "x a:0 b:0\n", "d 1\n", "documents_total 2\n", {}},
      {"zero scores",
       "a 10\nb 5\n",
       "x a:0 b:x c:4\n",
       "d 1\n",
       "documents_total 2\n",
       {{"a", 0.0}, {"b", 0.0}}},
      {"documents total missing",
       "a 10\nb 5\n",
       "x a:3 b:3\n",
       "d 1\n",
       "",
       {{"a", 1 / std::sqrt(5.0)}, {"b", 2 / std::sqrt(5.0)}}},
      {"documents total negative",
       "a 10\nb 5\n",
       "x a:3 b:3\n",
       "d 1\n",
       "documents_total -4\n",
       {{"a", 1 / std::sqrt(5.0)}, {"b", 2 / std::sqrt(5.0)}}},
      {"documents table empty",
       "a 10\nb 5\n",
       "x a:3 b:3\n",
       "",
       "documents_total 4\n",
       {{"a", 1 / std::sqrt(5.0)}, {"b", 2 / std::sqrt(5.0)}}},
      {"nothing at all", "", "x a:3\n", "", "", {}},
  };
  for (const BrokenRow& row : rows) {
    const Model model = MakeModel(row.categories, row.phrases, row.documents, row.meta);
    // Rows without an entry for y can share this call, because an unknown token adds nothing.
    const Weights w = Score(model, {"x", "y"});
    for (const auto& [category, weight] : w) {
      EXPECT_TRUE(std::isfinite(weight)) << row.name << ": " << category << '=' << weight;
    }
    const auto got = Sorted(w);
    // Equal sizes plus the lookup of each wanted name below prove that no extra category was
    // scored.
    ASSERT_EQ(got.size(), row.want.size()) << row.name;
    for (const auto& [category, weight] : row.want) {
      ASSERT_TRUE(got.contains(category)) << row.name << ": no " << category;
      EXPECT_NEAR(got.at(category), weight, 1e-12) << row.name << ": " << category;
    }
  }
}

}  // namespace
}  // namespace lexora::classify
