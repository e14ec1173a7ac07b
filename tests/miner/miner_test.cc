/*
 * Runs the miner over a three-line schema with stub analysers, so the Output fields checked here
 * follow from a few known words and weights. The fixture holds the stores and the analysers; a
 * test replaces an analyser first and then calls Make(), which builds a new miner from what the
 * fixture holds at that moment. The tests cover the helper functions, the assembled result, the
 * effect of the language, failing workers and many threads sharing one miner.
 */
#include "miner/miner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "tests/miner/stores.h"

namespace lexora::miner {
namespace {

// Only москва has inflected forms here. The words россия and блин have none, so the texts below
// use them exactly as the schema spells them.
constexpr std::string_view kForms = "москва москвы москве\n";
// The closing "!" on блин is what makes a text containing it set Slang.
constexpr std::string_view kSchema =
    "москва +москва =гео\n"
    "россия +россия =страна\n"
    "блин +блин !\n";

// Replaces whatever the caller's vector held, so a stub's answer never mixes with earlier records.
util::Status Weights(std::vector<CatRecord> weights, std::vector<CatRecord>* out) {
  *out = std::move(weights);
  return util::Status::Ok();
}

class MinerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stores_ = BuildStores(kForms, kSchema);
    ASSERT_NE(stores_.index, nullptr);
    // Deliberately out of order and with a tie at 0.5, so that a miner passing the records through
    // unsorted would fail AssemblesTheOutput.
    analysers_.categories = [](std::string_view, std::vector<CatRecord>* out) {
      return Weights({{"sport", 0.5}, {"economy", 0.8}, {"culture", 0.5}}, out);
    };
    // The negative weight is both first and larger, so a Sign of 0.6 can only come from picking
    // the record by its name.
    analysers_.sentiment = [](std::string_view, std::vector<CatRecord>* out) {
      return Weights({{"negative", 0.8}, {"positive", 0.6}}, out);
    };
    analysers_.language = [](std::string_view) { return std::string("ru"); };
  }

  std::shared_ptr<Miner> Make() { return Miner::New(stores_.forms, stores_.schema(), analysers_); }

  Stores stores_;
  Analysers analysers_;
};

TEST(Miner, CombinedText) {
  // Three parts, each followed by " . ", with the title before the text; the third part is empty
  // in both rows. An empty part keeps its separator, so a period token still stands between title
  // and text.
  EXPECT_EQ(Miner::CombinedText({"", "T", "", "C"}), "T . C .  . ");
  EXPECT_EQ(Miner::CombinedText({}), " .  .  . ");
}

TEST(Miner, ReadingTimeAndPunctuation) {
  // 120 words make a minute, rounded up and never below one: 120 gives 1, 121 gives 2 and 7200
  // gives 60.
  const std::vector<std::pair<std::int64_t, std::int64_t>> rows = {
      {0, 1}, {1, 1}, {119, 1}, {120, 1}, {121, 2}, {240, 2}, {241, 3}, {7200, 60}};
  for (auto [words, minutes] : rows) EXPECT_EQ(calcReadingTime(words), minutes) << words;
  for (char c : std::string("!\"%&()*+,-.:;?`'/")) {
    EXPECT_TRUE(IsPunctuation(std::string(1, c))) << c;
  }
  // Only a single ASCII mark from the list above counts: two periods, the empty string and marks
  // outside ASCII do not.
  for (std::string t : {"#", "@", "$", "_", "..", "a", "", "«", "—", "[", "=", "<"}) {
    EXPECT_FALSE(IsPunctuation(t)) << t;
  }
}

TEST_F(MinerTest, EmptyDocument) {
  Output out;
  ASSERT_TRUE(Make()->Process({}, &out).ok());
  // The three separators are the only tokens of an empty document and are taken off the count,
  // which leaves zero; the reading time still has its floor of one minute.
  EXPECT_EQ(out.Tokens, 0);
  EXPECT_EQ(out.ReadingTime, 1);
  EXPECT_TRUE(out.Tags.empty() && out.People.empty() && out.Countries.empty() &&
              out.Org.empty() && out.Geo.empty());
  EXPECT_EQ(out.Lang, "ru");
}

TEST_F(MinerTest, AssemblesTheOutput) {
  Output out;
  // The fields are positional: ID, title, URL, text. Москва stands in both title and text but is
  // expected once in Tags and once in Geo. The comma, the exclamation mark and the text's own
  // period stay in the token count; only the added separators leave it.
  Input in{"id-1", "Москва, блин!", "https://example.org/a", "Россия и Москва."};
  ASSERT_TRUE(Make()->Process(in, &out).ok());
  EXPECT_EQ(out.ID, "id-1");
  EXPECT_EQ(out.URL, "https://example.org/a");
  EXPECT_EQ(out.Name, "Москва, блин!");
  EXPECT_EQ(out.Lang, "ru");
  // москва , блин ! . россия и москва . . . : 11 tokens, 3 of them separators
  EXPECT_EQ(out.Tokens, 8);
  EXPECT_EQ(out.Tags, (std::vector<std::string>{"москва", "блин", "россия"}));
  EXPECT_EQ(out.Geo, (std::vector<std::string>{"москва"}));
  EXPECT_EQ(out.Countries, (std::vector<std::string>{"россия"}));
  EXPECT_TRUE(out.Slang);
  EXPECT_DOUBLE_EQ(out.Sign, 0.6);
  ASSERT_EQ(out.Cats.size(), 3u);
  EXPECT_EQ(out.Cats[0].Name, "economy");
  EXPECT_EQ(out.Cats[1].Name, "culture");  // equal weights in name order
  EXPECT_EQ(out.Cats[2].Name, "sport");
}

// The Russian analysis is kept for Russian and for an undecided language,
// and dropped for every other language.
TEST_F(MinerTest, OnlyRussianTextGetsTheRussianAnalysis) {
  const struct {
    std::string lang;
    bool russian;
  } rows[] = {{"ru", true}, {"??", true}, {"uk", false}, {"bg", false},
              {"kk", false}, {"en", false}, {"zh", false}};
  for (const auto& row : rows) {
    // The lambda refers to row, so it is valid only for this pass; the next pass assigns a new one
    // before it calls Make().
    analysers_.language = [&row](std::string_view) { return row.lang; };
    Output out;
    Input in{"", "Москва, блин!", "", "Россия и Москва."};
    ASSERT_TRUE(Make()->Process(in, &out).ok()) << row.lang;
    EXPECT_EQ(out.Lang, row.lang);
    // Token count and reading time do not depend on the language, unlike the fields checked below.
    EXPECT_EQ(out.Tokens, 8) << row.lang;
    EXPECT_EQ(out.ReadingTime, 1) << row.lang;
    EXPECT_EQ(ReadsAsRussian(row.lang), row.russian) << row.lang;
    // Two flags, because a half-cleared output makes both false: testing found alone would accept
    // a German text that lost its tags but kept its places.
    const bool found = !out.Tags.empty() && !out.Cats.empty() && !out.Geo.empty() &&
                       !out.Countries.empty() && out.Slang && out.Sign > 0;
    const bool empty = out.Tags.empty() && out.Cats.empty() && out.Geo.empty() &&
                       out.Countries.empty() && out.People.empty() && out.Org.empty() &&
                       !out.Slang && out.Sign == 0;
    EXPECT_EQ(found, row.russian) << row.lang;
    EXPECT_EQ(empty, !row.russian) << row.lang;
  }
}

TEST_F(MinerTest, PunctuationIsNotRead) {
  // 120 words and 120 commas are 240 tokens. Were the commas read, the time would be 2 minutes; it
  // becomes 2 only with the 121st word added below.
  std::string content;
  for (int i = 0; i < 120; ++i) content += "слово, ";
  Output out;
  ASSERT_TRUE(Make()->Process({"", "", "", content}, &out).ok());
  EXPECT_EQ(out.Tokens, 240);
  EXPECT_EQ(out.ReadingTime, 1);
  ASSERT_TRUE(Make()->Process({"", "", "", content + "ещё"}, &out).ok());
  EXPECT_EQ(out.ReadingTime, 2);
}

TEST_F(MinerTest, SignIsThePositiveWeightOnly) {
  // With no positive record Sign stays zero; the negative weight is neither used nor subtracted.
  analysers_.sentiment = [](std::string_view, std::vector<CatRecord>* out) {
    return Weights({{"negative", 1}}, out);
  };
  Output out;
  ASSERT_TRUE(Make()->Process({}, &out).ok());
  EXPECT_EQ(out.Sign, 0);
}

TEST_F(MinerTest, AWorkerErrorFailsTheAnalysis) {
  auto fail = [](std::string text) {
    return [text](std::string_view, std::vector<CatRecord>*) { return util::Status::Error(text); };
  };
  {
    analysers_.sentiment = fail("sentiment failed");
    Output out;
    // A marker value: a failed Process must leave the caller's Output as it was, not partly
    // filled.
    out.Name = "untouched";
    util::Status status = Make()->Process({"", "title", "", "text"}, &out);
    EXPECT_EQ(status.message(), "sentiment failed");
    EXPECT_EQ(out.Name, "untouched");
  }
  {
    // Three failing workers and a queue of two: Process still returns, with
    // one of the errors.
    analysers_.categories = fail("categories failed");
    // An exception thrown in a worker must come back as a status with the "internal error: "
    // prefix instead of escaping. The sentiment stub from the block above is still set, which
    // makes this the third failure.
    analysers_.language = [](std::string_view) -> std::string { throw std::runtime_error("boom"); };
    Output out;
    util::Status status = Make()->Process({}, &out);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.message() == "sentiment failed" || status.message() == "categories failed" ||
                status.message() == "internal error: boom")
        << status.message();
  }
}

// One analysis alone spreads its workers over the pool; analyses that fill
// the slots run theirs on the calling thread. Either way the answer is the
// same, and the pool's threads serve callers of every analysis.
TEST_F(MinerTest, ConcurrentAnalyses) {
  const Input in{"", "Москва", "", "москве россия"};
  Output alone;
  ASSERT_TRUE(Make()->Process(in, &alone).ok());
  ASSERT_EQ(alone.Geo, std::vector<std::string>{"москва"});
  // Fatal on purpose, since the threads below index Cats[0] and Cats[2] of this result.
  ASSERT_EQ(alone.Cats.size(), 3u);
  // Four threads compete for one, two or four slots, so the first two rounds have more callers
  // than slots.
  for (unsigned slots : {1u, 2u, 4u}) {
    auto miner = Make();
    miner->WithWorkers(slots);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
          Output out;
          // The size comparison must come before the Cats elements are read; the short circuit
          // keeps a shorter list from being indexed.
          if (!miner->Process(in, &out).ok() || out.Geo != alone.Geo || out.Lang != alone.Lang ||
              out.Sign != alone.Sign || out.Tags != alone.Tags || out.Tokens != alone.Tokens ||
              out.Cats.size() != alone.Cats.size() || out.Cats[0].Name != alone.Cats[0].Name ||
              out.Cats[2].Name != alone.Cats[2].Name) {
            ++failures;
          }
        }
      });
    }
    // The threads use miner, failures and slots by reference, so they must end before the count is
    // read and this pass's locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0) << slots << " slots";
  }
}

}  // namespace
}  // namespace lexora::miner
