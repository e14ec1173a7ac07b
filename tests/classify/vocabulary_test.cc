// The fetcher keeps what it derives from a token in a vocabulary that
// outlives the document when the stemmer and the lists are stamped
// (classify/vocabulary.h), and the classifier keeps each word's phrase in its
// memo. These tests change one part of the context at a time between
// documents on one thread and expect every document to get its own context's
// answers, and run stamped classifiers on many threads at once.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "classify/classifier.h"
#include "classify/fetcher.h"
#include "tests/classify/fakes.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

using testing::Dump;
using testing::FixtureStemmer;
using testing::StampedList;

TEST(Vocabulary, EachDocumentGetsItsOwnStemmerAndLists) {
  const FixtureStemmer cat("кошки кошк\n");
  const FixtureStemmer dog("кошки кот\n");  // the same word, another stem
  word::WordSet joins = word::sequence::ReadData("кошк_мы кот_мы");
  const word::WordSet none = word::sequence::ReadData("x_y");
  const word::WordSet stops = word::stop::ReadData({});
  const StampedList seqJoins(joins, false), seqNone(none, false), stop(stops, true);
  const struct {
    const char* name;
    const FixtureStemmer* stemmer;
    const Store* seq;
    const char* want;
  } rows[] = {
      {"cat", &cat, &seqJoins, "кошк_мы|,"},
      {"dog", &dog, &seqJoins, "кот_мы|,"},
      {"cat, no sequences", &cat, &seqNone, "кошк|мы|,"},
      {"cat again", &cat, &seqJoins, "кошк_мы|,"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& row : rows) {
      EXPECT_EQ(Dump("Кошки мы,", *row.seq, stop, *row.stemmer), row.want) << row.name;
    }
  }
  // A set that gains an entry answers anew.
  joins.Add("кошк_мы_,");
  EXPECT_EQ(Dump("Кошки мы,", seqJoins, stop, cat), "кошк_мы_,");
}

TEST(Vocabulary, ClassifierPhrasesFollowTheModelAndTheStopList) {
  const auto model = [](std::string_view phrases) {
    return BuildModel({.categories = "a 1\nb 1\n",
                       .documents = "d 1\n",
                       .phrases = phrases,
                       .meta = "documents_total 1\n"});
  };
  const Model toA = model("кошк a:1\n");
  const Model toB = model("кошк b:1\n");
  const Model other = model("собак b:1\n");  // its phrase 0 is another word
  const FixtureStemmer stemmer("кошки кошк\n");
  const word::WordSet seqs = word::sequence::ReadData("x_y");  // not empty: stamped
  const word::WordSet noStops = word::stop::ReadData({});
  const std::string_view catText[] = {"кошк"};
  const word::WordSet catStops = word::stop::ReadData(catText);
  const StampedList seq(seqs, false), stop(noStops, true), catStop(catStops, true);
  const struct {
    const char* name;
    const Model* model;
    const Store* stop;
    const char* want;  // the category, or "" for none
  } rows[] = {
      {"model a", &toA, &stop, "a"},
      {"model b", &toB, &stop, "b"},
      {"a model without the word", &other, &stop, ""},
      {"a stop word", &toA, &catStop, ""},
      {"model a again", &toA, &stop, "a"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& row : rows) {
      const ClassifyResult r =
          Classifier(*row.model, &seq, row.stop, stemmer.Processor()).Classify("кошки, кошки");
      std::string got;
      for (const auto& [name, weight] : r.weights) got += name;
      EXPECT_EQ(got, row.want) << row.name;
    }
  }
}

TEST(Vocabulary, MemoIsKeptPerContextAcrossDocuments) {
  const FixtureStemmer stemmer;
  const word::WordSet seqs = word::sequence::ReadData("нью_йорк");
  const word::WordSet stops = word::stop::ReadData({});
  const StampedList seq(seqs, false), stop(stops, true);
  const auto first = [&](std::uint64_t context) {
    NewFetcherResult made = Fetcher::New("кот", &seq, &stop, stemmer.Processor(), context);
    EXPECT_EQ(made.fetcher->Token(), "кот");
    return made.fetcher->Memo() == nullptr ? std::string("none")
                                           : std::to_string(*made.fetcher->Memo());
  };
  {
    NewFetcherResult made = Fetcher::New("кот нью йорк кот", &seq, &stop, stemmer.Processor(), 7);
    Fetcher& f = *made.fetcher;
    EXPECT_EQ(f.Token(), "кот");
    ASSERT_NE(f.Memo(), nullptr);
    EXPECT_EQ(*f.Memo(), Fetcher::kMemoUnset);
    *f.Memo() = 5;
    EXPECT_EQ(f.Token(), "нью_йорк");
    EXPECT_EQ(f.Memo(), nullptr);  // a join has none
    EXPECT_EQ(f.Token(), "кот");
    ASSERT_NE(f.Memo(), nullptr);
    EXPECT_EQ(*f.Memo(), 5u);
  }
  EXPECT_EQ(first(7), "5") << "the next document, same context";
  EXPECT_EQ(first(8), std::to_string(Fetcher::kMemoUnset)) << "another memo context";
  EXPECT_EQ(first(0), "none") << "no memo context";
}

// Stamped lists keep vocabularies per thread: many threads at once, each
// alternating two classifiers over many documents, get what one thread gets.
TEST(Vocabulary, StampedClassifiersOnManyThreads) {
  const Model topics = BuildModel({.categories = "политика 40\nспорт 30\n",
                                   .documents = "d1 1\nd2 1\n",
                                   .phrases = "выбор политика:5 спорт:1\nматч спорт:7\n"
                                              "нью_йорк политика:2 спорт:2\n",
                                   .meta = "documents_total 3\n"});
  const Model mood = BuildModel({.categories = "positive 10\nnegative 12\n",
                                 .documents = "p 1\nn 1\n",
                                 .phrases = "хорош positive:6 negative:1\nплох negative:5\n"
                                            "не_очень negative:3\n",
                                 .meta = "documents_total 2\n"});
  const FixtureStemmer stemmer("хороший хорош\nплохой плох\nматча матч\n");
  const word::WordSet topicSeqs = word::sequence::ReadData("нью_йорк");
  const word::WordSet moodSeqs = word::sequence::ReadData("не_очень");
  const std::string_view stopText[] = {"и в"};
  const word::WordSet stops = word::stop::ReadData(stopText);
  const StampedList topicSeq(topicSeqs, false), moodSeq(moodSeqs, false), stop(stops, true);
  const Classifier first(topics, &topicSeq, &stop, stemmer.Processor());
  const Classifier second(mood, &moodSeq, &stop, stemmer.Processor());

  const char* words[] = {"выбор", "матча", "нью", "йорк", "хороший", "плохой",
                         "не",    "очень", "и",   "в",    "погода",  "10:30"};
  const std::vector<std::string> docs = testing::MixedDocuments(words, 48, 20);
  using Result = std::map<std::string, double>;
  const auto run = [&](const Classifier& c, const std::string& doc) {
    const ClassifyResult r = c.Classify(doc);
    return Result(r.weights.begin(), r.weights.end());
  };
  std::vector<std::pair<Result, Result>> want;
  for (const std::string& doc : docs) want.emplace_back(run(first, doc), run(second, doc));

  constexpr int kThreads = 4;
  std::vector<std::vector<std::pair<Result, Result>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& doc : docs) got[t].emplace_back(run(first, doc), run(second, doc));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), 2 * docs.size());
    for (std::size_t i = 0; i < got[t].size(); ++i) {
      EXPECT_EQ(got[t][i], want[i % docs.size()]) << "thread " << t << " document " << i;
    }
  }
}

}  // namespace
}  // namespace lexora::classify
