// A lexicon holds what a classifier derives from frequent tokens, worked out
// at start-up; a fetcher works the other tokens out per text. These tests
// expect the same tokens and weights with a lexicon as without, whichever
// words it holds, and from classifiers sharing one lexicon on many threads.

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

TEST(Lexicon, HoldsEachListedTokenOnceWithWhatTheFetcherDerives) {
  // The line "нью" names no stem, and the word is expected to stay "нью".
  const FixtureStemmer stemmer("кошки кошк\nнью\n");
  const word::WordSet seqs = word::sequence::ReadData("нью_йорк");
  const word::WordSet stops = word::stop::ReadData({});
  const ListStore seq(seqs, false), stop(stops, true);
  const Model model = BuildModel({.categories = "a 1\n",
                                  .documents = "d 1\n",
                                  .phrases = "кошк a:1\n",
                                  .meta = "documents_total 1\n"});
  // The text has a blank line and "кошки" twice, which leaves four distinct tokens.
  const Lexicon lexicon = Lexicon::Build("кошки\nнью\n\nкошки\nйорк\nmy@mail\n",
                                         stemmer.Processor(), seq, stop, model.scoring);
  ASSERT_EQ(lexicon.size(), 4u);
  // Rows are looked up by the token as written, not by its stem: "кошки" is found and leads to the
  // word "кошк", while "кошк" itself is absent. "нью" begins the entry "нью_йорк" and "йорк"
  // continues it, hence their different hints. "my@mail" is absorbed by the stop list because of
  // its "@", and such a word may also follow others in a stop expression. Only "кошк" is a phrase
  // of the model.
  const struct {
    const char* token;
    const char* word;  // "" for a token the lexicon lacks
    std::uint8_t hints;
    bool phrase;
  } rows[] = {
      {"кошки", "кошк", 0, true},
      {"нью", "нью", Lexicon::kSeqExtends, false},
      {"йорк", "йорк", Lexicon::kSeqFollows, false},
      {"my@mail", "my@mail", Lexicon::kAbsorbed | Lexicon::kStopFollows, false},
      {"кошк", "", 0, false},
      {"", "", 0, false},
  };
  for (const auto& row : rows) {
    // Find relies on the caller for the hash, which has to come from StringTable::Hash over the
    // same token.
    const std::uint32_t id = lexicon.Find(row.token, word::StringTable::Hash(row.token));
    if (*row.word == '\0') {
      EXPECT_EQ(id, Lexicon::kNone) << row.token;
      continue;
    }
    // kNone is no valid id, so the test stops here before Word and At use it.
    ASSERT_NE(id, Lexicon::kNone) << row.token;
    EXPECT_EQ(lexicon.Word(id), row.word);
    // Compared as a whole, so a surplus hint fails as well as a missing one.
    EXPECT_EQ(lexicon.At(id).hints, row.hints) << row.token;
    EXPECT_EQ(lexicon.At(id).phrase != Lexicon::kNone, row.phrase) << row.token;
  }
}

// Each classifier once with a lexicon of every token of the text, once with
// a lexicon of some, once with none: the weights are those of the plain rows.
TEST(Lexicon, ClassifiersAnswerAlikeWithAndWithoutOne) {
  // The models differ in their phrases alone, so a difference between rows comes from the phrases
  // or the stop list.
  const auto model = [](std::string_view phrases) {
    return BuildModel({.categories = "a 1\nb 1\n",
                       .documents = "d 1\n",
                       .phrases = phrases,
                       .meta = "documents_total 1\n"});
  };
  const Model toA = model("кошк a:1\nнью_йорк b:3\n");
  const Model toB = model("кошк b:1\n");
  const Model other = model("собак b:1\n");
  const FixtureStemmer stemmer("кошки кошк\n");
  const word::WordSet seqs = word::sequence::ReadData("нью_йорк");
  const word::WordSet noStops = word::stop::ReadData({});
  const std::string_view catText[] = {"кошк"};
  const word::WordSet catStops = word::stop::ReadData(catText);
  const ListStore seq(seqs, false), stop(noStops, true), catStop(catStops, true);
  // The tokens are "кошк", ",", "нью_йорк", "кошк" and "нью". Model a thus gets category a from
  // "кошк" and b from the joined name. With "кошк" as a stop word only b is left.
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
    // Pins the plain result first, so that the comparison below cannot pass on results that are
    // wrong in the same way. The map is ordered, so the names come out as "ab", never "ba".
    EXPECT_EQ(got, row.want) << row.name;
    // The first list covers every token of the text. The second lacks "нью" and the third lacks
    // "йорк", so "нью_йорк" has to be joined from one word out of the lexicon and one worked out
    // from the text.
    for (const char* tokens : {"кошки\nнью\nйорк\n,\n", "кошки\nйорк\n", "нью\n"}) {
      // The lexicon is built with the stemmer, lists and scoring of the classifier that uses it,
      // since its hints and phrase ids are derived from them.
      const Lexicon lexicon =
          Lexicon::Build(tokens, stemmer.Processor(), seq, *row.stop, row.model->scoring);
      // The weights must be exactly equal, with no tolerance: a lexicon may save work but not
      // change the arithmetic.
      EXPECT_EQ(Weigh(Classifier(*row.model, &seq, row.stop, stemmer.Processor(), &lexicon), text),
                plain)
          << row.name << ", lexicon of " << tokens;
    }
  }
}

// Classifiers sharing one lexicon each, many threads at once, each
// alternating two classifiers over many documents, get what one thread gets
// without lexicons.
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
  // Seven of the twelve words used below. The others, such as "йорк" and "плохой", are worked out
  // per text, so both ways meet within one document.
  const char* tokens = "выбор\nматча\nнью\nхороший\nне\nи\n10:30\n";
  // Both lexicons list the same tokens, but each classifier needs its own, because the sequence
  // lists and the scoring differ.
  const Lexicon topicWords =
      Lexicon::Build(tokens, stemmer.Processor(), topicSeq, stop, topics.scoring);
  const Lexicon moodWords = Lexicon::Build(tokens, stemmer.Processor(), moodSeq, stop, mood.scoring);
  const Classifier first(topics, &topicSeq, &stop, stemmer.Processor(), &topicWords);
  const Classifier second(mood, &moodSeq, &stop, stemmer.Processor(), &moodWords);

  const char* words[] = {"выбор", "матча", "нью", "йорк", "хороший", "плохой",
                         "не",    "очень", "и",   "в",    "погода",  "10:30"};
  // Document d has 20 + d words, from 20 up to 67.
  const std::vector<std::string> docs = testing::MixedDocuments(words, 48, 20);
  std::vector<std::pair<Result, Result>> want;
  for (const std::string& doc : docs) {
    // The expected weights come from fresh classifiers without a lexicon, on this thread alone,
    // before the others start.
    want.emplace_back(Weigh(Classifier(topics, &topicSeq, &stop, stemmer.Processor()), doc),
                      Weigh(Classifier(mood, &moodSeq, &stop, stemmer.Processor()), doc));
  }

  constexpr int kThreads = 4;
  // One row for each thread, made before they start, so that no two threads write to the same
  // vector.
  std::vector<std::vector<std::pair<Result, Result>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The second pass repeats the documents on a thread that has already run both classifiers,
      // so anything kept from earlier texts must not change the weights.
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& doc : docs) got[t].emplace_back(Weigh(first, doc), Weigh(second, doc));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), 2 * docs.size());
    for (std::size_t i = 0; i < got[t].size(); ++i) {
      // Each thread stores two passes of 48 documents in order, so entry 50 is document 2 of the
      // second pass.
      EXPECT_EQ(got[t][i], want[i % docs.size()]) << "thread " << t << " document " << i;
    }
  }
}

}  // namespace
}  // namespace lexora::classify
