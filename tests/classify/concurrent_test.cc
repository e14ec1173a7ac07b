// Both classifier instances run at once for many documents: each thread
// classifies every document with both models and must get what one thread
// alone gets. Meant for the sanitizer build.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "classify/classifier.h"
#include "tests/classify/fakes.h"

namespace lexora::classify {
namespace {

using testing::FixtureStemmer;
using testing::SetStore;

using Result = std::map<std::string, double>;

// Moves the weights into a map ordered by category name, so two results can be compared by name
// whatever order Classify lists them in.
Result ClassifyDoc(const Classifier& c, const std::string& text) {
  ClassifyResult r = c.Classify(text);
  return {r.weights.begin(), r.weights.end()};
}

TEST(Concurrent, BothInstancesOnManyDocuments) {
  // Each categories line is a name and a count, each phrases line a token followed by
  // category:count fields. The phrases are keyed by stems and by joined expressions, so a document
  // word scores only after stemming and joining.
  const Model topics = BuildModel({.categories = "политика 40\nспорт 30\nсельское_хозяйство 20\n",
                                   .documents = "d1 1\nd2 1\nd3 1\n",
                                   .phrases = "выбор политика:5 спорт:1\nматч спорт:7\n"
                                              "урожай сельское_хозяйство:4 политика:1\n"
                                              "нью_йорк политика:2 спорт:2\n",
                                   .meta = "documents_total 3\n"});
  const Model sentiment = BuildModel({.categories = "positive 10\nnegative 12\n",
                                      .documents = "p 1\nn 1\n",
                                      .phrases = "хорош positive:6 negative:1\n"
                                                 "плох negative:5 positive:1\n"
                                                 "не_очень negative:3\n",
                                      .meta = "documents_total 2\n"});
  // The suffix line "а _" removes a final "а", which lets the document word "матча" reach the
  // phrase "матч".
  const FixtureStemmer stemmer("хороший хорош\nплохой плох\n", "а _\n");
  const SetStore topicSeq({"нью_йорк"});
  const SetStore topicStop({"и", "в"}, true);
  const SetStore moodSeq({"не_очень"});
  const SetStore moodStop({"и"}, true);
  // Both classifiers are const and shared by all threads below without a lock. They refer to the
  // lists and the stemmer's tables, which therefore have to be declared first and outlive them.
  const Classifier nclass(topics, &topicSeq, &topicStop, stemmer.Processor());
  const Classifier tclass(sentiment, &moodSeq, &moodStop, stemmer.Processor());

  const char* words[] = {"выбор",  "матча", "урожай", "нью", "йорк", "хороший",
                         "плохой", "не",    "очень",  "и",   "в",    "погода"};
  // Document d has 40 + d words, so the 64 documents run from 40 to 103 words.
  const std::vector<std::string> docs = testing::MixedDocuments(words, 64, 40);
  std::vector<std::pair<Result, Result>> want;
  for (const std::string& doc : docs)
    want.emplace_back(ClassifyDoc(nclass, doc), ClassifyDoc(tclass, doc));

  // Eight threads at once, each running both classifiers over every
  // document; half walk the documents backwards, so that different documents
  // are in flight at the same time.
  constexpr int kThreads = 8;
  // Sized before the first thread starts: the outer vector never moves, and each thread appends to
  // its own got[t] alone, so no lock is needed.
  std::vector<std::vector<std::pair<Result, Result>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; everything else is taken by reference and
    // lives past the joins.
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < docs.size(); ++i) {
        const std::string& doc = docs[t % 2 == 0 ? i : docs.size() - 1 - i];
        // Threads 0, 1, 4 and 5 run topics first, the others mood first. With the walking
        // direction from t % 2 this makes four patterns, each run by two threads.
        if (t % 4 < 2) {
          // Arguments are evaluated in an unspecified order, so the first result gets its own
          // variable to fix which classifier runs first.
          Result topicsResult = ClassifyDoc(nclass, doc);
          got[t].emplace_back(std::move(topicsResult), ClassifyDoc(tclass, doc));
        } else {
          Result moodResult = ClassifyDoc(tclass, doc);
          got[t].emplace_back(ClassifyDoc(nclass, doc), std::move(moodResult));
        }
      }
    });
  }
  // The results may be read only after the joins.
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
      // Undoes the backward walk: for thread 1, entry 0 belongs to document 63.
      const std::size_t d = t % 2 == 0 ? i : docs.size() - 1 - i;
      const auto& [wantTopics, wantMood] = want[d];
      const auto& [gotTopics, gotMood] = got[t][i];
      // Equal sizes, with every wanted category found by at below, mean that neither side has an
      // extra category.
      ASSERT_EQ(gotTopics.size(), wantTopics.size()) << "thread " << t << " doc " << d;
      ASSERT_EQ(gotMood.size(), wantMood.size()) << "thread " << t << " doc " << d;
      for (const auto& [c, w] : wantTopics) EXPECT_NEAR(gotTopics.at(c), w, 1e-12) << c;
      for (const auto& [c, w] : wantMood) EXPECT_NEAR(gotMood.at(c), w, 1e-12) << c;
    }
  }
  // The fixture must exercise both models.
  std::size_t scoredTopics = 0, scoredMood = 0;
  for (const auto& [topicsResult, moodResult] : want) {
    scoredTopics += !topicsResult.empty();
    scoredMood += !moodResult.empty();
  }
  // Empty results would agree trivially, so more than 32 of the 64 documents must get weights from
  // each model.
  EXPECT_GT(scoredTopics, docs.size() / 2);
  EXPECT_GT(scoredMood, docs.size() / 2);
}

}  // namespace
}  // namespace lexora::classify
