// Classify reads the phrases table ahead of time and scores phrase numbers
// instead of token strings. These tests hold its weights, bit for bit,
// against the plain classification of reference_classify.h: on fixture models
// built to hit every field rule, and on the program's own models, stemmer and
// lists over real Russian text.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classify/classifier.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "tests/classify/fakes.h"
#include "tests/classify/reference_classify.h"
#include "tests/shared_text.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

using testing::FixtureStemmer;
using testing::ReferenceClassify;
using testing::SetStore;

// Empty when the classifier gives exactly the reference's weights.
std::string Diff(std::string_view text, const Model& model, const Store& seq, const Store& stop,
                 const word::stem::Processor& lr) {
  const testing::OrderedWeights want = ReferenceClassify(text, model, seq, stop, lr);
  const ClassifyResult got = Classifier(model, &seq, &stop, lr).Classify(text);
  std::ostringstream out;
  out.precision(17);
  if (!got.status.ok()) out << "error " << got.status.message() << "; ";
  if (got.weights.size() != want.size()) {
    out << got.weights.size() << " categories, want " << want.size() << "; ";
  }
  for (const auto& [name, weight] : want) {
    const auto it = got.weights.find(name);
    if (it == got.weights.end()) {
      out << "no «" << name << "»; ";
    } else if (it->second != weight) {
      out << "«" << name << "» = " << it->second << ", want " << weight << "; ";
    }
  }
  return out.str();
}

// Fixture models: duplicate categories in one entry, fields without ":",
// unparsable and out-of-range counts, categories without a positive count,
// entries adding up to 0, expressions and stop words among the phrases.
TEST(ClassifyReference, FixtureModelsAndRandomTexts) {
  const Model models[] = {
      BuildModel({.categories = "a 10\nb 5\nc 3\nd_e 7\n",
                  .documents = "d1 1\nd2 1\n",
                  .phrases = "x a:3 b:1\ny a:1 a:2 c:9\nz junk b:x d_e:4\nw a:1 b:-1\n"
                             "v c:99999999999999999999 a:1\nu q:5 a:2\nx_y b:3\nи a:7\n",
                  .meta = "documents_total 9\n"}),
      BuildModel({.categories = "a 0\nb -2\nc 4\n",
                  .documents = "",
                  .phrases = "x a:3 c:1\ny b:2\nz c:0\n",
                  .meta = ""}),
  };
  const SetStore seq({"x_y"});
  const SetStore stop({"и"}, /*stop=*/true);
  const FixtureStemmer stemmer;
  constexpr std::string_view kWords[] = {"x", "y", "z", "w", "v", "u", "и", "t", "a:b", ",", "."};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < round % 40; ++i) {
      text += kWords[pick(rng)];
      text += ' ';
    }
    for (const Model& model : models) {
      ASSERT_EQ(Diff(text, model, seq, stop, stemmer.Processor()), "") << "text «" << text << "»";
    }
  }
}

TEST(ClassifyReference, RealModelsAndText) {
  ASSERT_TRUE(nclass::Init().ok());
  ASSERT_TRUE(tclass::Init().ok());
  ASSERT_TRUE(word::stem::Init().ok());
  ASSERT_TRUE(word::stop::Init().ok());
  ASSERT_TRUE(word::sequence::Init().ok());
  ASSERT_TRUE(word::tclass::stop::Init().ok());
  ASSERT_TRUE(word::tclass::sequence::Init().ok());
  const word::stem::Processor lr = word::stem::NewProcessor();
  const word::stop::Storage stop;
  const word::sequence::Storage seq;
  const word::tclass::stop::Storage tstop;
  const word::tclass::sequence::Storage tseq;

  std::vector<std::string> texts = {
      "Президент России провёл совещание с членами правительства по вопросам экономики.",
      "Сборная проиграла матч в Нью-Йорке со счётом 1:2, тренер недоволен.",
      "Ужасный сервис, но еда очень вкусная! Рекомендую всем, кроме тех, кто спешит.",
  };
  for (const char* path : {shared_data::kNewsFixture, shared_data::kReviewsFixture}) {
    texts.push_back(shared_data::Fixture(path));
  }
  // News and reviews from the shared data, when present.
  for (const char* path : {shared_data::kNews, shared_data::kReviews}) {
    const std::string text = shared_data::Read(path);
    if (text.empty()) continue;
    // One whole text and pieces of news-article size.
    texts.push_back(text.substr(0, 200 * 1024));
    for (std::size_t at = 0; at + 5000 < text.size() && at < 400 * 1024; at += 37 * 1024) {
      texts.push_back(text.substr(at, 5000));
    }
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(Diff(text, nclass::Tables(), seq, stop, lr), "") << "document categories";
    EXPECT_EQ(Diff(text, tclass::Tables(), tseq, tstop, lr), "") << "sentiment";
  }
}

}  // namespace
}  // namespace lexora::classify
