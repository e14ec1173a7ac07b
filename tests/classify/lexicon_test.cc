// A lexicon holds what the classifiers derive from their training tokens,
// worked out at start-up; a fetcher works the other tokens out per text.
// These tests expect the same tokens and weights with a lexicon as without,
// whichever words it holds and whichever view a classifier reads, and from
// classifiers sharing one lexicon on many threads.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "classify/classifier.h"
#include "classify/fetcher.h"
#include "classify/lexicon.h"
#include "tests/classify/fakes.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

using testing::FixtureStemmer;
using testing::ListStore;

using Result = std::map<std::string, double>;

// Fails the test on an error status but still returns the weights: ASSERT_TRUE cannot be used in a
// function that returns a value. The ordered map makes == independent of the order of the weights.
Result Weigh(const Classifier& c, std::string_view text) {
  const ClassifyResult r = c.Classify(text);
  EXPECT_TRUE(r.status.ok()) << r.status.message();
  return Result(r.weights.begin(), r.weights.end());
}

// Lists over three sets: "нью_йорк" as a sequence, no stop words, "кошк"
// as a stop word.
struct CatLists {
  const word::WordSet seqs = word::sequence::ReadData("нью_йорк");
  const word::WordSet stops = word::stop::ReadData({});
  const std::string_view catText[1] = {"кошк"};
  const word::WordSet catStops = word::stop::ReadData(catText);
  const ListStore seq{seqs, false}, stop{stops, true}, catStop{catStops, true};
  const ListStore noSeq{stops, false};
};

Model TwoCategories(std::string_view phrases) {
  return BuildModel({.categories = "a 1\nb 1\n",
                     .documents = "d 1\n",
                     .phrases = phrases,
                     .meta = "documents_total 1\n"});
}

TEST(Lexicon, HoldsEachListedTokenOnceWithWhatEachViewDerives) {
  const FixtureStemmer stemmer("кошки кошк\nнью\nстолы стол|стул\n");
  const CatLists lists;
  const Model model = TwoCategories("кошк a:1\nстол|стул a:1\nнью_йорк b:1\n");
  // View 0: the sequence list and a stop list without words; view 1: no
  // sequences and "кошк" a stop word.
  const Lexicon::View views[] = {{&lists.seq, &lists.stop, &model.scoring},
                                 {&lists.noSeq, &lists.catStop, &model.scoring}};
  const Lexicon lexicon = Lexicon::Build("кошки\nнью\n\nкошки\nйорк\nmy@mail\nстолы\n",
                                         stemmer.Processor(), views);
  ASSERT_EQ(lexicon.size(), 5u);
  constexpr std::uint8_t kAt = Lexicon::kAbsorbed | Lexicon::kStopFollows;
  const struct {
    const char* token;
    const char* word;  // "" for a token the lexicon lacks
    std::uint8_t hints[2];
    bool phrase[2];
  } rows[] = {
      {"кошки", "кошк", {0, 0}, {true, false}},
      {"нью", "нью", {Lexicon::kSeqExtends, 0}, {false, false}},
      {"йорк", "йорк", {Lexicon::kSeqFollows, 0}, {false, false}},
      {"my@mail", "my@mail", {kAt, kAt}, {false, false}},
      {"столы", "стол|стул", {0, 0}, {true, true}},
      {"кошк", "", {}, {}},
      {"", "", {}, {}},
  };
  const auto id = [&](std::string_view token) {
    return lexicon.Find(token, word::StringTable::Hash(token));
  };
  for (const auto& row : rows) {
    if (*row.word == '\0') {
      EXPECT_EQ(id(row.token), Lexicon::kNone) << row.token;
      continue;
    }
    ASSERT_NE(id(row.token), Lexicon::kNone) << row.token;
    EXPECT_TRUE(lexicon.Holds(id(row.token), row.token));
    EXPECT_EQ(lexicon.PrefetchRecord(word::StringTable::Hash(row.token)), id(row.token));
    EXPECT_EQ(lexicon.Word(id(row.token)), row.word);
    for (std::size_t v = 0; v < 2; ++v) {
      EXPECT_EQ(lexicon.Hints(id(row.token), v), row.hints[v]) << row.token << ", view " << v;
      EXPECT_EQ(lexicon.Phrase(id(row.token), v) != Lexicon::kNone, row.phrase[v])
          << row.token << ", view " << v;
    }
  }

  // The one pair the lists name, in each view, and pairs they do not name.
  ASSERT_EQ(lexicon.pairs(), 1u);
  const Lexicon::PairAnswer newYork = lexicon.Pair(id("нью"), id("йорк"), 0);
  ASSERT_TRUE(newYork.known);
  EXPECT_EQ(newYork.answers, Lexicon::kPairSeq);
  EXPECT_EQ(lexicon.PairPhrase(newYork.at, 0), model.scoring.Find("нью_йорк"));
  const Lexicon::PairAnswer unlisted = lexicon.Pair(id("нью"), id("йорк"), 1);
  EXPECT_TRUE(unlisted.known);
  EXPECT_EQ(unlisted.answers, 0);
  EXPECT_EQ(lexicon.Pair(id("йорк"), id("нью"), 0).answers, 0);
  // Lists that cannot name their pairs leave every pair to the fetcher.
  const testing::SetStore opaque({"нью_йорк"});
  const Lexicon::View unnamed[] = {{&opaque, &lists.stop, &model.scoring}};
  const Lexicon blind = Lexicon::Build("нью\nйорк\n", stemmer.Processor(), unnamed);
  EXPECT_FALSE(blind.Pair(blind.Find("нью", word::StringTable::Hash("нью")),
                          blind.Find("йорк", word::StringTable::Hash("йорк")), 0)
                   .known);
}

// Each classifier once with a lexicon of every token of the text, once with
// a lexicon of some, once with none: the weights are those of the plain rows.
// The classifier's view comes second, after one over other lists.
TEST(Lexicon, ClassifiersAnswerAlikeWithAndWithoutOne) {
  const Model toA = TwoCategories("кошк a:1\nнью_йорк b:3\n");
  const Model toB = TwoCategories("кошк b:1\n");
  const Model other = TwoCategories("собак b:1\n");
  const FixtureStemmer stemmer("кошки кошк\n");
  const CatLists lists;
  const ListStore &seq = lists.seq, &stop = lists.stop, &catStop = lists.catStop;
  const std::string_view text = "кошки, нью йорк кошки нью";
  const struct {
    const char* name;
    const Model* model;
    const Store* stop;
    const char* want;  // the categories
  } rows[] = {
      {"model a", &toA, &stop, "ab"},
      {"model b", &toB, &stop, "b"},
      {"a model without the word", &other, &stop, ""},
      {"a stop word", &toA, &catStop, "b"},
  };
  for (const auto& row : rows) {
    const Result plain = Weigh(Classifier(*row.model, &seq, row.stop, stemmer.Processor()), text);
    std::string got;
    for (const auto& [name, weight] : plain) got += name;
    EXPECT_EQ(got, row.want) << row.name;
    for (const char* tokens : {"кошки\nнью\nйорк\n,\n", "кошки\nйорк\n", "нью\n"}) {
      const Lexicon::View views[] = {{&stop, &catStop, &other.scoring},
                                     {&seq, row.stop, &row.model->scoring}};
      const Lexicon lexicon = Lexicon::Build(tokens, stemmer.Processor(), views);
      EXPECT_EQ(
          Weigh(Classifier(*row.model, &seq, row.stop, stemmer.Processor(), &lexicon, 1), text),
          plain)
          << row.name << ", lexicon of " << tokens;
    }
  }
}

// Two classifiers sharing one lexicon, many threads at once, each
// alternating the two over many documents, get what one thread gets without
// a lexicon.
TEST(Lexicon, SharedByClassifiersOnManyThreads) {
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
  const ListStore topicSeq(topicSeqs, false), moodSeq(moodSeqs, false), stop(stops, true);
  const char* tokens = "выбор\nматча\nнью\nхороший\nне\nи\n10:30\n";
  const Lexicon::View views[] = {{&topicSeq, &stop, &topics.scoring},
                                 {&moodSeq, &stop, &mood.scoring}};
  const Lexicon lexicon = Lexicon::Build(tokens, stemmer.Processor(), views);
  const Classifier first(topics, &topicSeq, &stop, stemmer.Processor(), &lexicon, 0);
  const Classifier second(mood, &moodSeq, &stop, stemmer.Processor(), &lexicon, 1);

  const char* words[] = {"выбор", "матча", "нью", "йорк", "хороший", "плохой",
                         "не",    "очень", "и",   "в",    "погода",  "10:30"};
  const std::vector<std::string> docs = testing::MixedDocuments(words, 48, 20);
  std::vector<std::pair<Result, Result>> want;
  for (const std::string& doc : docs) {
    want.emplace_back(Weigh(Classifier(topics, &topicSeq, &stop, stemmer.Processor()), doc),
                      Weigh(Classifier(mood, &moodSeq, &stop, stemmer.Processor()), doc));
  }

  constexpr int kThreads = 4;
  std::vector<std::vector<std::pair<Result, Result>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& doc : docs) got[t].emplace_back(Weigh(first, doc), Weigh(second, doc));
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
