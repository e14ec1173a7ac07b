// The two classifiers load their embedded models and classify with them.
// Written against whatever models are embedded: it asks only what holds for
// every sound model.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "classify/nclass.h"
#include "classify/tclass.h"
#include "tests/classify/fakes.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

// A phrases token that reads back as one plain word, to classify with.
std::string PlainToken(const Model& model) {
  for (const auto& [token, counts] : model.phrases) {
    bool plain = !token.empty();
    for (const unsigned char c : token) {
      if (c < 0x80 && !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) plain = false;
    }
    if (plain) return token;
  }
  return "";
}

void ExpectUnitWeights(const Weights& weights, const std::string& what) {
  ASSERT_FALSE(weights.empty()) << what;
  double squares = 0;
  for (const auto& [category, weight] : weights) {
    EXPECT_TRUE(std::isfinite(weight)) << what << ": " << category;
    EXPECT_EQ(category.find('_'), std::string::npos) << what << ": " << category;
    squares += weight * weight;
  }
  EXPECT_NEAR(squares, 1.0, 1e-9) << what;
}

TEST(Init, LoadsBothModelsOnce) {
  ASSERT_TRUE(nclass::Init().ok()) << "document categories";
  ASSERT_TRUE(tclass::Init().ok()) << "sentiment";
  // The embedded texts are released after loading: a second load finds none.
  EXPECT_FALSE(nclass::Init().ok());
  EXPECT_FALSE(tclass::Init().ok());

  const testing::FixtureStemmer stemmer;  // empty tables: plain words stay as they are
  const testing::SetStore none({});
  const testing::SetStore stop({}, true);
  for (const auto& [name, model] :
       {std::pair{"nclass", &nclass::Tables()}, std::pair{"tclass", &tclass::Tables()}}) {
    EXPECT_FALSE(model->categories.empty()) << name;
    EXPECT_FALSE(model->documents.empty()) << name;
    EXPECT_GT(model->documents_total, 0) << name;
    const std::string token = PlainToken(*model);
    ASSERT_FALSE(token.empty()) << name << ": no plain phrases token";
    const Classifier classifier(*model, &none, &stop, stemmer.Processor());
    ClassifyResult r = classifier.Classify(token);
    EXPECT_EQ(r.status.message(), "") << name;
    ExpectUnitWeights(r.weights, std::string(name) + " on " + token);
  }

  // The ready-made classifiers with the instances' own lists.
  ClassifyResult topics = nclass::NewClassifier().Classify(PlainToken(nclass::Tables()));
  EXPECT_EQ(topics.status.message(), "");
  ClassifyResult mood = tclass::NewClassifier().Classify("");
  EXPECT_EQ(mood.status.message(), "");
  EXPECT_TRUE(mood.weights.empty());
}

}  // namespace
}  // namespace lexora::classify
