/*
 * Checks that a model written as integer counts scores token sets as its weights intend. One test
 * hands chosen terms straight to WriteWeights, so a failure there points at the encoding or the
 * scoring and not at training. The other two train on the small corpus from Toy: one loads the
 * texts through Build and probes the model, the other compares the texts of two runs. Expected
 * works out the reference vector without touching the model.
 */
#include "tools/models/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "classify/score.h"

namespace lexora::tools::models {
namespace {

classify::TokenSet Set(const std::vector<std::string>& tokens) {
  return classify::TokenSet(tokens.begin(), tokens.end());
}

// The weights a list of wanted terms should give: their sums per category,
// scaled to unit length.
classify::Weights Expected(const std::vector<std::string>& names,
                           const std::vector<std::vector<double>>& terms) {
  // Terms add up per category before scaling: {1.5, 0, 0.25} and {0, 2, 2} give {1.5, 2, 2.25}, of
  // length about 3.363, hence weights of about 0.446, 0.595 and 0.669.
  std::vector<double> sum(names.size(), 0.0);
  for (const auto& row : terms) {
    for (std::size_t c = 0; c < names.size(); ++c) sum[c] += row[c];
  }
  double q = 0;
  for (const double v : sum) q += v * v;
  classify::Weights out;
  for (std::size_t c = 0; c < names.size(); ++c) {
    // A category with no score is left out, which the size comparison in the test relies on. One
    // positive sum also makes q positive, so the division is never by zero.
    if (sum[c] > 0) out[names[c]] = sum[c] / std::sqrt(q);
  }
  return out;
}

// The classifier's fixed scoring must give back exactly the terms the
// trainer meant, whatever the category sizes: this is what lets any learnt
// weights be shipped as counts.
TEST(WriteWeightsTest, ScoringGivesBackTheWrittenTerms) {
  const std::map<std::string, std::int64_t> documents = {{"a", 10}, {"b", 5}, {"c_d", 3}};
  // The table name c_d comes back from Score as "c d": the texts separate their fields by spaces,
  // so a name cannot hold one there.
  const std::vector<std::string> names = {"a", "b", "c d"};
  const std::vector<TokenWeights> weights = {
      {"x", {1.5, 0, 0.25}}, {"y", {0, 2, 2}}, {"z", {0.001, 7, 0.5}}, {"zero", {0, 0, 0}}};
  // The large quantum keeps rounding far below the 1e-4 tolerance. For x the roots are about
  // 1224.7 for a and 273.9 for c_d, their sum about 1498.6, so the counts are 1835410 and 410410;
  // b has weight 0 and gets no field.
  const classify::Model model = Build(WriteWeights(documents, weights, 100000));
  EXPECT_EQ(model.phrases.count("zero"), 0u) << "a token with no weight has no row";
  struct Case {
    std::vector<std::string> tokens;
    std::vector<std::vector<double>> terms;
  };
  const std::vector<Case> cases = {
      {{"x"}, {{1.5, 0, 0.25}}},
      {{"y"}, {{0, 2, 2}}},
      {{"x", "y"}, {{1.5, 0, 0.25}, {0, 2, 2}}},
      {{"x", "y", "z", "zero"}, {{1.5, 0, 0.25}, {0, 2, 2}, {0.001, 7, 0.5}}},
  };
  for (const Case& c : cases) {
    const classify::Weights got = classify::Score(model, Set(c.tokens));
    const classify::Weights want = Expected(names, c.terms);
    EXPECT_EQ(got.size(), want.size()) << c.tokens.size() << " tokens";
    // With the sizes equal, finding every wanted name also rules out extra ones.
    for (const auto& [name, weight] : want) {
      ASSERT_EQ(got.count(name), 1u) << name;
      EXPECT_NEAR(got.at(name), weight, 1e-4) << name << ", " << c.tokens.size() << " tokens";
    }
  }
}

// Three documents per category, added in the same order either way; `reversed` only flips the
// order in which the tokens enter each set.
Tables Toy(bool reversed) {
  std::vector<std::pair<std::vector<std::string>, std::string>> docs = {
      {{"гол", "матч", "сезон"}, "спорт"},      {{"гол", "тренер"}, "спорт"},
      {{"матч", "тренер", "сезон"}, "спорт"},   {{"выбор", "закон", "сезон"}, "политика"},
      {{"закон", "депутат"}, "политика"},       {{"выбор", "депутат", "матч"}, "политика"},
      {{"курс", "рубл", "сезон"}, "экономика"}, {{"курс", "банк"}, "экономика"},
      {{"банк", "рубл"}, "экономика"},
  };
  if (reversed) {
    for (auto& [tokens, category] : docs) std::reverse(tokens.begin(), tokens.end());
  }
  Tables t;
  for (const auto& [tokens, category] : docs) t.Add(Set(tokens), category);
  // Evidence for a category without documents of its own is left out.
  t.AddEvidence("гол", "культура", 3);
  return t;
}

TEST(TablesTest, TrainedModelMeetsTheTableConditionsAndRanksItsDocuments) {
  const ModelTexts texts = Toy(false).Write({});
  const classify::Model model = Build(texts);
  EXPECT_EQ(model.documents.size(), 3u);
  EXPECT_EQ(model.documents_total, 9);
  EXPECT_EQ(model.categories.count("культура"), 0u);
  ASSERT_FALSE(model.phrases.empty());
  // Scoring divides by the total of a row and by the category count, so a zero in either would
  // give weights that are not finite.
  for (const auto& [token, counter] : model.phrases) {
    EXPECT_GT(counter.Sum(), 0) << token;
    counter.Each([&](std::string_view category, std::int64_t n) {
      const auto k = model.categories.find(std::string(category));
      ASSERT_NE(k, model.categories.end()) << token << " names " << category;
      EXPECT_GT(k->second, 0) << category;
      EXPECT_GT(n, 0) << token;
    });
  }
  // "сезон" occurs in all three categories, so "банк" has to decide the last probe.
  const std::vector<std::pair<std::vector<std::string>, std::string>> probes = {
      {{"гол", "тренер"}, "спорт"}, {{"депутат"}, "политика"}, {{"банк", "сезон"}, "экономика"}};
  for (const auto& [tokens, category] : probes) {
    const classify::Weights w = classify::Score(model, Set(tokens));
    std::string best;
    for (const auto& [name, weight] : w) {
      EXPECT_TRUE(std::isfinite(weight)) << name;
      if (best.empty() || weight > w.at(best)) best = name;
    }
    EXPECT_EQ(best, category) << tokens[0];
  }
}

TEST(TablesTest, SameDocumentsGiveTheSameTexts) {
  // The damping keeps all three fields in every row: each root is at least sqrt(0.3 * 1000 * 3) =
  // 30 and their sum at least 90, so no count is below 2700 and none rounds away. More numbers are
  // compared that way.
  const WriteOptions options{.damping = 0.3};
  const ModelTexts a = Toy(false).Write(options), b = Toy(true).Write(options);
  EXPECT_EQ(a.categories, b.categories);
  EXPECT_EQ(a.documents, b.documents);
  EXPECT_EQ(a.phrases, b.phrases);
  EXPECT_EQ(a.meta, b.meta);
}

}  // namespace
}  // namespace lexora::tools::models
