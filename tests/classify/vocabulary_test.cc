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
#include "classify/vocabulary.h"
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
  const word::WordSet seqs = word::sequence::ReadData("нью_йорк\nсан_хосе_де\n");
  const word::WordSet stops = word::stop::ReadData({});
  const StampedList seq(seqs, false), stop(stops, true);
  // The memo of the first token of text, or "none".
  const auto first = [&](std::string_view text, std::string_view token, std::uint64_t context) {
    NewFetcherResult made = Fetcher::New(text, &seq, &stop, stemmer.Processor(), context);
    EXPECT_EQ(made.fetcher->Token(), token);
    return made.fetcher->Memo() == nullptr ? std::string("none")
                                           : std::to_string(*made.fetcher->Memo());
  };
  {
    NewFetcherResult made =
        Fetcher::New("кот нью йорк кот нью йорк", &seq, &stop, stemmer.Processor(), 7);
    Fetcher& f = *made.fetcher;
    EXPECT_EQ(f.Token(), "кот");
    ASSERT_NE(f.Memo(), nullptr);
    EXPECT_EQ(*f.Memo(), Fetcher::kMemoUnset);
    *f.Memo() = 5;
    EXPECT_EQ(f.Token(), "нью_йорк");
    ASSERT_NE(f.Memo(), nullptr) << "a join of two words has one";
    EXPECT_EQ(*f.Memo(), Fetcher::kMemoUnset);
    *f.Memo() = 6;
    EXPECT_EQ(f.Token(), "кот");
    ASSERT_NE(f.Memo(), nullptr);
    EXPECT_EQ(*f.Memo(), 5u);
    EXPECT_EQ(f.Token(), "нью_йорк");
    ASSERT_NE(f.Memo(), nullptr);
    EXPECT_EQ(*f.Memo(), 6u);
  }
  EXPECT_EQ(first("кот", "кот", 7), "5") << "the next document, same context";
  EXPECT_EQ(first("нью йорк", "нью_йорк", 7), "6") << "the next document, same context";
  EXPECT_EQ(first("кот", "кот", 8), std::to_string(Fetcher::kMemoUnset)) << "another memo context";
  EXPECT_EQ(first("нью йорк", "нью_йорк", 8), std::to_string(Fetcher::kMemoUnset))
      << "another memo context";
  EXPECT_EQ(first("кот", "кот", 0), "none") << "no memo context";
  EXPECT_EQ(first("нью йорк", "нью_йорк", 0), "none") << "no memo context";
  EXPECT_EQ(first("сан хосе де", "сан_хосе_де", 7), "none") << "a longer join";
  EXPECT_EQ(first("кот a@b", "кот_a@b", 7), "none") << "a window joined whole";
}

// Making room keeps the window's words and the most used ones, with their
// words, hints and memos, within half of each bound, and the pairs of the
// words it keeps; it forgets the rest.
TEST(Vocabulary, RenewKeepsTheWindowAndTheMostMetWithinHalfTheBounds) {
  const Vocabulary::Context context{.fixed = 1, .suffix = 2, .seq = 3, .stop = 4};
  const auto token = [](std::size_t i) { return "w" + std::to_string(i); };
  const auto add = [](Vocabulary& v, const std::string& t, const std::string& word,
                      std::uint8_t flags, std::uint32_t memo) {
    return v.Add(t, word::StringTable::Hash(t), word, flags, memo);
  };
  const auto find = [](const Vocabulary& v, const std::string& t) {
    return v.Find(t, word::StringTable::Hash(t));
  };

  Vocabulary v(context);
  for (std::size_t i = 0; !v.Full(); ++i) {
    add(v, token(i), "s" + std::to_string(i), static_cast<std::uint8_t>(i % 8),
        static_cast<std::uint32_t>(i));
  }
  ASSERT_EQ(v.size(), Vocabulary::kMaxWords);
  for (std::uint32_t id = 0; id < 100; ++id) {
    for (int k = 0; k < 3; ++k) v.Met(id);
  }
  for (std::uint32_t id = 100; id < 20000; ++id) v.Met(id);
  v.AddPair(0, 1, Vocabulary::kPairSeq);
  *v.PairMemo(0, 1) = 42;
  v.AddPair(32000, 5, Vocabulary::kPairStop);
  v.AddPair(0, 30000, Vocabulary::kPairSeq);  // 30000 goes
  std::uint32_t window[] = {32000, 32767, 5};
  v.Renew(window);

  // The window (32000, 32767 never met; 5 also among the most met), then the
  // 99 other entries met three times, then the earliest met once, up to half.
  ASSERT_EQ(v.size(), Vocabulary::kMaxWords / 2);
  const std::size_t lastKept = 100 + (Vocabulary::kMaxWords / 2 - 3 - 99) - 1;
  for (const std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{99}, std::size_t{100},
                              lastKept, std::size_t{32000}, std::size_t{32767}}) {
    const std::uint32_t id = find(v, token(i));
    ASSERT_NE(id, Vocabulary::kNone) << i;
    EXPECT_EQ(v.Word(id), "s" + std::to_string(i));
    EXPECT_EQ(v.At(id).flags, i % 8) << i;
    EXPECT_EQ(v.At(id).memo, i) << i;
  }
  for (const std::size_t i : {lastKept + 1, std::size_t{19999}, std::size_t{30000}}) {
    EXPECT_EQ(find(v, token(i)), Vocabulary::kNone) << i;
  }
  EXPECT_EQ(v.Token(window[0]), "w32000");
  EXPECT_EQ(v.Token(window[1]), "w32767");
  EXPECT_EQ(v.Token(window[2]), "w5");
  EXPECT_EQ(v.At(find(v, "w0")).met, 1) << "counts are halved";
  // The pairs of two kept words stay, with their memos.
  EXPECT_EQ(v.FindPair(find(v, "w0"), find(v, "w1")), Vocabulary::kPairSeq);
  ASSERT_NE(v.PairMemo(find(v, "w0"), find(v, "w1")), nullptr);
  EXPECT_EQ(*v.PairMemo(find(v, "w0"), find(v, "w1")), 42u);
  EXPECT_EQ(v.FindPair(window[0], window[2]), Vocabulary::kPairStop);
  EXPECT_EQ(*v.PairMemo(window[0], window[2]), Vocabulary::kMemoUnset);
  EXPECT_EQ(v.FindPair(find(v, "w1"), find(v, "w0")), Vocabulary::kPairUnknown);
  EXPECT_FALSE(v.Full());

  // The text bound: long tokens, all met, fill half the bytes.
  Vocabulary big(context);
  const std::string pad(200, 'x');
  std::size_t added = 0;
  for (; !big.Full(); ++added) big.Met(add(big, pad + token(added), pad + token(added), 0, 0));
  big.Renew({});
  std::size_t kept = 0;
  for (std::uint32_t id = 0; id < big.size(); ++id) {
    EXPECT_EQ(big.Token(id), pad + token(id)) << "the earliest are kept, in order";
    kept += big.Token(id).size();
  }
  EXPECT_LE(kept, Vocabulary::kMaxBytes / 2);
  EXPECT_GT(kept + (pad + token(big.size())).size(), Vocabulary::kMaxBytes / 2);
  EXPECT_LT(big.size(), added);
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
