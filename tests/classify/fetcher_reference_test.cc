// The fetcher skips lookups with the lists' hints (Store::Absorbs,
// Store::Extends). These tests hold its token stream against a plain
// reference that probes every join length through Check alone, on random
// texts over small lists built to match often, and on real Russian text with
// the program's own stemmer and lists.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "classify/fetcher.h"
#include "classify/lexicon.h"
#include "tests/classify/fakes.h"
#include "tests/shared_text.h"
#include "text/buffer.h"
#include "text/tokenizer.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace {

using testing::FixtureStemmer;

// The token stream written out plainly: top the window up to ten stemmed
// words, then try every join length from the longest down to 2, the sequence
// list before the stop list, else hand out the first word.
std::vector<std::string> Reference(std::string_view text, const Store& seq, const Store& stop,
                                   const word::stem::Processor& lr) {
  std::vector<std::string> out;
  text::NewTokenizerResult made = text::Tokenizer::New(text);
  text::Buffer buf(Fetcher::kWindow);
  for (;;) {
    while (!buf.Full()) {
      const auto raw = made.tokenizer->Token();
      if (!raw) break;
      const std::string stems = lr.ProcessToString(*raw);
      buf.Push(stems.empty() ? *raw : std::string_view(stems));
    }
    if (buf.Len() == 0) return out;
    int n = buf.Len();
    for (; n >= 2; --n) {
      const std::string j = buf.JoinFirst(n, "_");
      if (seq.Check(j) || stop.Check(j)) break;
    }
    out.push_back(buf.JoinFirst(n < 2 ? 1 : n, "_"));
    buf.Shift(n < 2 ? 1 : n);
  }
}

std::vector<std::string> Fetched(std::string_view text, const Store& seq, const Store& stop,
                                 const word::stem::Processor& lr, const Lexicon* lexicon,
                                 std::size_t view) {
  std::vector<std::string> out;
  NewFetcherResult made = Fetcher::New(text, &seq, &stop, lr, lexicon, view);
  if (made.fetcher == nullptr) return {"error: " + made.status.message()};
  while (const auto token = made.fetcher->Token()) out.emplace_back(*token);
  return out;
}

// Empty when both streams agree; else where they part.
std::string Diff(std::string_view text, const Store& seq, const Store& stop,
                 const word::stem::Processor& lr, const Lexicon* lexicon = nullptr,
                 std::size_t view = 0) {
  const std::vector<std::string> want = Reference(text, seq, stop, lr);
  const std::vector<std::string> got = Fetched(text, seq, stop, lr, lexicon, view);
  if (got == want) return "";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "token " + std::to_string(i) + ": got «" + (i < got.size() ? got[i] : "<end>") +
         "», want «" + (i < want.size() ? want[i] : "<end>") + "» in text «" +
         std::string(text.substr(0, 300)) + "»";
}

// Lists over WordSet, giving the same hints as the program's lists.
class StopList final : public Store {
 public:
  explicit StopList(const word::WordSet& set) : set_(&set) {}
  bool Check(std::string_view s) const override { return word::stop::Check(*set_, s); }
  bool Absorbs(std::string_view w) const override { return word::stop::Absorbs(w); }
  bool Extends(std::string_view p) const override { return set_->Extends(p); }
  bool Follows(std::string_view w) const override { return Absorbs(w) || set_->Follows(w); }

 private:
  const word::WordSet* set_;
};
class SequenceList final : public Store {
 public:
  explicit SequenceList(const word::WordSet& set) : set_(&set) {}
  bool Check(std::string_view s) const override { return set_->Contains(s); }
  bool Extends(std::string_view p) const override { return set_->Extends(p); }
  bool Follows(std::string_view w) const override { return set_->Follows(w); }

 private:
  const word::WordSet* set_;
};

// Entries over a small vocabulary, so that random texts match at every
// length, the two lists overlap, and an entry may hold "_" inside a word.
constexpr std::string_view kSequenceText =
    "a_b a_b_c_d b_c нью_йорк c_d_e_a_b_c_d_e_a_b e_e_e a_b_c_d_e_a_b_c d_d foo_bar_a\n";
constexpr std::string_view kStopText = "b_c d_e_a a e_e a_b_c_d_e x_x_x_x_x_x_x_x_x_x foo_bar\n";

// A random text of `words` words over a vocabulary that hits the lists,
// with punctuation, numbers and words holding "@" or ":" now and then.
std::string RandomText(std::mt19937& rng, int words) {
  static constexpr std::string_view kVocabulary[] = {
      "a",  "b",  "c",    "d",   "e",     "x",   "нью", "йорк", "A",       "B",
      ",",  ".",  "!",    "42",  "10:30", "foo", "bar", "foo_bar", "x@y", "Нью-Йорк",
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kVocabulary) - 1);
  std::uniform_int_distribution<int> rare(0, 9);
  std::string text;
  for (int i = 0; i < words; ++i) {
    std::string_view w = kVocabulary[pick(rng)];
    // Keep "@" and ":" rare, or they would swallow nearly every window.
    if ((w == "10:30" || w == "x@y") && rare(rng) != 0) w = "e";
    text += w;
    text += rare(rng) == 0 ? "\n" : " ";
  }
  return text;
}

TEST(FetcherReference, RandomTexts) {
  std::vector<std::string_view> stopText{kStopText};
  const word::WordSet stopSet = word::stop::ReadData(stopText);
  const word::WordSet seqSet = word::sequence::ReadData(kSequenceText);
  const StopList stop(stopSet);
  const SequenceList seq(seqSet);
  const FixtureStemmer stemmer;  // empty tables: a word stays as it is
  // Short windows at the end of a text first, where the hints have the least
  // room, then random texts.
  for (const std::string_view text :
       {"", "a", "x@y", "a 10:30", "10:30 a", "x x@y", "b c", "e e", "a b c d", "c d e a b",
        "x x x x x x x x x x", "x x x x x x x x x 10:30", "foo_bar a", "нью йорк", "Нью-Йорк e"}) {
    EXPECT_EQ(Diff(text, seq, stop, stemmer.Processor()), "");
  }
  std::mt19937 rng(20240607);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomText(rng, 1 + round % 60);
    const std::string diff = Diff(text, seq, stop, stemmer.Processor());
    ASSERT_EQ(diff, "") << "round " << round;
  }
}

// A list whose hint lies makes the fetcher part from the reference: the
// comparison above would catch a fetcher that skips a join it must try.
TEST(FetcherReference, CatchesAWrongSkip) {
  // Denies that "c" begins an entry, or that "b" may follow a word in one.
  class Lying final : public Store {
   public:
    Lying(const word::WordSet& set, std::string_view extends, std::string_view follows)
        : set_(&set), extends_(extends), follows_(follows) {}
    bool Check(std::string_view s) const override { return set_->Contains(s); }
    bool Extends(std::string_view p) const override { return p != extends_ && set_->Extends(p); }
    bool Follows(std::string_view w) const override { return w != follows_ && set_->Follows(w); }

   private:
    const word::WordSet* set_;
    std::string_view extends_, follows_;
  };
  const word::WordSet stopSet = word::stop::ReadData({});
  const word::WordSet seqSet = word::sequence::ReadData(kSequenceText);
  const StopList stop(stopSet);
  const FixtureStemmer stemmer;
  const Lying badExtends(seqSet, "c", "");
  EXPECT_NE(Diff("c d e a b c d e a b", badExtends, stop, stemmer.Processor()), "");
  EXPECT_EQ(Diff("a b c d", badExtends, stop, stemmer.Processor()), "");
  const Lying badFollows(seqSet, "", "b");
  EXPECT_NE(Diff("x a b x", badFollows, stop, stemmer.Processor()), "");
  EXPECT_EQ(Diff("x c d e x", badFollows, stop, stemmer.Processor()), "");
}

// With a lexicon of some of the words (the others worked out per text): the
// random texts again, then one text with many distinct words, and words of
// every length, some too long for the fetcher's inline copy.
TEST(FetcherReference, WithALexicon) {
  std::vector<std::string_view> stopText{kStopText};
  const word::WordSet stopSet = word::stop::ReadData(stopText);
  const word::WordSet seqSet = word::sequence::ReadData(kSequenceText);
  const testing::ListStore stop(stopSet, true);
  const testing::ListStore seq(seqSet, false);
  const FixtureStemmer stemmer("b bb\nx@y x@y z\n");
  const PhraseIndex none;
  const Lexicon::View view[] = {{&seq, &stop, &none}};
  const Lexicon lexicon = Lexicon::Build("a\nb\nd\nx@y\nw7\nw12\n" + std::string(60, 'q'),
                                         stemmer.Processor(), view);
  std::mt19937 rng(20240611);
  for (int round = 0; round < 500; ++round) {
    const std::string text = RandomText(rng, 1 + round % 60);
    const std::string diff = Diff(text, seq, stop, stemmer.Processor(), &lexicon);
    ASSERT_EQ(diff, "") << "round " << round;
  }

  std::string many;
  for (int i = 0; i < 40000; ++i) {
    many += "w" + std::to_string(i) + " ";
    if (i % 7 == 0) many += "a b c d e a b ";
    if (i % 1001 == 0) many += "x@y ";
  }
  EXPECT_EQ(Diff(many, seq, stop, stemmer.Processor(), &lexicon), "");
  // Words of every length from 1 byte to past the fetcher's inline copy,
  // no two bytes alike at a short distance.
  std::string lengths;
  for (int n = 1; n <= 70; ++n) {
    for (int i = 0; i < n; ++i) lengths += static_cast<char>('a' + (i * 7 + n) % 26);
    lengths += n % 3 ? " " : " a b ";
  }
  EXPECT_EQ(Diff(lengths + lengths + std::string(60, 'q'), seq, stop, stemmer.Processor(), &lexicon),
            "");
  const std::string longWord(3000, 'a');
  const std::string longText = "a " + longWord + " b c " + longWord + " " + longWord + "\n";
  EXPECT_EQ(Diff(longText + longText, seq, stop, stemmer.Processor(), &lexicon), "");
}

// The program's own stemmer and lists (general and sentiment), without and
// with the lexicon of its frequent tokens, on a few fixed sentences, the test
// fixtures and the reviews of the shared data when present.
TEST(FetcherReference, RealListsAndText) {
  static const bool loaded = word::stem::Init().ok() && word::stop::Init().ok() &&
                             word::sequence::Init().ok() && word::tclass::stop::Init().ok() &&
                             word::tclass::sequence::Init().ok();
  ASSERT_TRUE(loaded);
  const word::stem::Processor lr = word::stem::NewProcessor();
  const word::stop::Storage stop;
  const word::sequence::Storage seq;
  const word::tclass::stop::Storage tstop;
  const word::tclass::sequence::Storage tseq;

  std::vector<std::string> texts = {
      "В Нью-Йорке, по крайней мере, было тепло: 10:30 утра, почта me@host.ru.",
      "Тем не менее он всё-таки пришёл, несмотря на то что в том числе шёл дождь.",
      "Фильм очень понравился, но в целом не стоит своих денег! Так себе.",
  };
  for (const char* path : {shared_data::kNewsFixture, shared_data::kReviewsFixture}) {
    texts.push_back(shared_data::Fixture(path));
  }
  if (std::string reviews = shared_data::Read(shared_data::kReviews, 300 * 1024);
      !reviews.empty()) {
    texts.push_back(std::move(reviews));
  }
  // And with the lexicon of the program's training tokens, a view for each
  // pair of lists.
  std::string tokens;
  ASSERT_TRUE(LoadTokens(tokens).ok());
  const PhraseIndex none;
  const Lexicon::View views[] = {{&seq, &stop, &none}, {&tseq, &tstop, &none}};
  const Lexicon lexicon = Lexicon::Build(tokens, lr, views);
  ASSERT_GT(lexicon.size(), 1000u);
  for (const std::string& text : texts) {
    EXPECT_EQ(Diff(text, seq, stop, lr), "") << "general lists";
    EXPECT_EQ(Diff(text, tseq, tstop, lr), "") << "sentiment lists";
    EXPECT_EQ(Diff(text, seq, stop, lr, &lexicon, 0), "") << "general lists, lexicon";
    EXPECT_EQ(Diff(text, tseq, tstop, lr, &lexicon, 1), "") << "sentiment lists, lexicon";
  }
}

}  // namespace
}  // namespace lexora::classify
