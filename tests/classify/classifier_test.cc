/*
 * Checks how text becomes category weights, using a tiny model built in memory from strings. The
 * fixture joins the model, a stemmer, a list of expressions and a stop list into one classifier,
 * and the tests compare its weights, token sets and error messages with fixed values. Most go
 * through a helper that also requires an empty status message, so an empty result cannot hide an
 * error.
 */
#include "classify/classifier.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/classify/fakes.h"

namespace lexora::classify {
namespace {

using testing::FixtureStemmer;
using testing::SetStore;

class ClassifierTest : public ::testing::Test {
 protected:
  // The rows serve separate tests: "и" weighs 100 for "a", so a stop word that slipped through
  // would show clearly, while "урожай" and "нью_йорк" each lead to a single category.
  ClassifierTest()
      : model_(BuildModel({.categories = "a 10\nb 5\nсельское_хозяйство 4\n",
                           .documents = "d1 1\nd2 1\nd3 1\n",
                           .phrases = "x a:3 b:1\nи a:100\nурожай сельское_хозяйство:2\n"
                                      "нью_йорк b:1\n",
                           .meta = "documents_total 30\n"})),
        seq_({"нью_йорк"}),
        stop_({"и"}, /*stop=*/true),
        classifier_(model_, &seq_, &stop_, stemmer_.Processor()) {}

  std::map<std::string, double> Classify(std::string_view text) const {
    ClassifyResult r = classifier_.Classify(text);
    EXPECT_EQ(r.status.message(), "");
    return {r.weights.begin(), r.weights.end()};
  }

  // Members are initialized in this order, so classifier_ must stay last: its constructor uses the
  // four above it.
  Model model_;
  FixtureStemmer stemmer_;
  SetStore seq_;
  SetStore stop_;
  Classifier classifier_;
};

TEST_F(ClassifierTest, WorkedExample) {
  const auto w = Classify("x");
  ASSERT_EQ(w.size(), 2u);
  // The weights have unit length: 0.976187² + 0.216930² is about 1. That is why a text with one
  // matching category gets exactly 1.0 in the tests below.
  EXPECT_NEAR(w.at("a"), 0.976187, 1e-6);
  EXPECT_NEAR(w.at("b"), 0.216930, 1e-6);
}

TEST_F(ClassifierTest, EachDistinctTokenCountsOnce) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "x ";
  EXPECT_EQ(Classify(text), Classify("x"));
}

TEST_F(ClassifierTest, StopTokensContributeNothing) {
  // "и" has a phrases entry but is a stop word.
  EXPECT_EQ(Classify("и x и"), Classify("x"));
  EXPECT_TRUE(Classify("и").empty());
}

TEST_F(ClassifierTest, CategoryNamesShowSpaces) {
  EXPECT_EQ(Classify("урожай"), (std::map<std::string, double>{{"сельское хозяйство", 1.0}}));
}

TEST_F(ClassifierTest, ExpressionsAreLookedUpWhole) {
  EXPECT_EQ(Classify("нью йорк"), (std::map<std::string, double>{{"b", 1.0}}));
  // Half of the expression has no phrases entry of its own, so it yields nothing.
  EXPECT_TRUE(Classify("нью").empty());
}

TEST_F(ClassifierTest, NoTokensGivesEmptyResult) {
  EXPECT_TRUE(Classify("").empty());
  EXPECT_TRUE(Classify("неизвестные слова").empty());
}

TEST_F(ClassifierTest, WordMapHoldsDistinctNonStopTokens) {
  WordMapResult r = classifier_.wordMap("x и y x нью йорк");
  EXPECT_EQ(r.status.message(), "");
  EXPECT_EQ(r.tokens, (TokenSet{"x", "y", "нью_йорк"}));
  // A word with ":" makes the stop list accept the join of the whole window,
  // so the words read ahead with it are dropped together.
  r = classifier_.wordMap("x y 10:30");
  EXPECT_EQ(r.status.message(), "");
  EXPECT_TRUE(r.tokens.empty());
}

TEST_F(ClassifierTest, FetcherErrorsArePassedOn) {
  ClassifyResult r = classifier_.Classify(static_cast<text::Reader*>(nullptr));
  EXPECT_EQ(r.status.message(), "invalid input");
  EXPECT_TRUE(r.weights.empty());
  // A null stop list does not fail at construction; the error comes with the first call.
  const Classifier noStop(model_, &seq_, nullptr, stemmer_.Processor());
  EXPECT_EQ(noStop.Classify("x").status.message(), "invalid stop storage");
}

TEST_F(ClassifierTest, Prior) { EXPECT_DOUBLE_EQ(classifier_.pCategory(), 0.1); }

}  // namespace
}  // namespace lexora::classify
