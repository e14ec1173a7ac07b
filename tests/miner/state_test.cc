#include "miner/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "miner/reference_state.h"  // tests/miner
#include "tests/miner/stores.h"

namespace lexora::miner {
namespace {

// One lexeme a line, the lemma first. «стали» stands on two lines on purpose, for the row where
// two readings collide. Words missing here, such as газпром and блин, are matched just as they are
// written.
constexpr std::string_view kForms =
    "москва москвы москве москву\n"
    "новый нового новом\n"
    "год года году\n"
    "область области\n"
    "сталь стали\n"
    "стать стали\n"
    "кошка кошки\n";

// A line is a key, with its words joined by underscores, then names after "+", labels after "="
// and "!" for slang. A key may begin with a label: =гео_область takes any =гео word before
// область, and $1 puts that word's lemma into the name, so «москвы области» gives москва область.
// A key without names, such as "стоп_.", uses up its tokens and adds no tag.
constexpr std::string_view kSchema =
    "москва +москва =гео\n"
    "новый_год +новый_год\n"
    "год +год\n"
    "zz +zz\n"
    "aa +aa\n"
    "bb +bb\n"
    "cc +cc\n"
    "стоп_.\n"
    "=гео_область +$1_область =гео\n"
    "газпром +\"газпром\" =орг\n"
    "газ +газпром\n"
    "кавычка +\"\n"
    "a_b_c +abc\n"
    "a_b +ab\n"
    "b +b\n"
    "c +c\n"
    "блин +блин !\n"
    "париж +париж =гео =страна\n"
    "иван_петров +иван_петров =лицо\n"
    "сталь +сталь\n"
    "стать +стать\n";

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stores_ = BuildStores(kForms, kSchema);
    ASSERT_NE(stores_.index, nullptr);
    schema_ = stores_.schema();
  }

  // Stands in for the real tokenizer, so the texts below must already be in lower case with each
  // punctuation mark set apart by spaces.
  static std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string t; in >> t;) out.push_back(t);
    return out;
  }

  StateResult Run(std::string_view text) {
    State state(stores_.forms, schema_);
    for (const auto& t : Split(text)) state.OnToken(t);
    return state.Finish();
  }

  Stores stores_;
  // Declared after index_, from which it is made, so that it is destroyed first.
  word::Schema schema_;
};

// The order inside a list is part of the comparison. Names are joined by a comma without a space,
// since a name may itself contain spaces, and " slang" appears only when the flag is set.
std::string Dump(const StateResult& r) {
  auto list = [](const std::vector<std::string>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
    return out;
  };
  return "tags=" + list(r.Tags) + " people=" + list(r.People) + " countries=" +
         list(r.Countries) + " org=" + list(r.Org) + " geo=" + list(r.Geo) +
         (r.Slang ? " slang" : "");
}

TEST_F(StateTest, Documents) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Tags come by falling count, but the geo list does not follow the text: in the row with париж
  // and москва the tags begin with париж and geo with москва. For "a b x c" the longest key from a
  // is a_b, which uses up two tokens; x starts nothing and is passed over alone, and c then
  // matches by itself.
  const std::vector<Row> rows = {
      {"nothing", "", "tags= people= countries= org= geo="},
      {"no letters", ". , ! ? 123 -", "tags= people= countries= org= geo="},
      {"fewer than five tokens, searched at the end", "москве", "tags=москва people= "
       "countries= org= geo=москва"},
      // bb counts 3, aa 2 (three times in one sentence, once in another), cc 1.
      {"counted once per sentence", "aa aa bb aa . bb aa . bb cc x x x x",
       "tags=bb,aa,cc people= countries= org= geo="},
      // The "." of «стоп .» is consumed with the phrase and ends no sentence:
      // aa stays in the tact of the second zz (zz 2, aa 1).
      {"sentence end inside a phrase", "zz . zz aa стоп . aa",
       "tags=zz,aa people= countries= org= geo="},
      // zz and aa count 2 each: equal counts come in text order.
      {"sentence end at the head", "zz . zz aa x . aa", "tags=zz,aa people= countries= org= geo="},
      {"two words consumed together", "в новом году", "tags=новый год people= countries= "
       "org= geo="},
      {"a token that starts nothing goes alone", "в году", "tags=год people= countries= org= "
       "geo="},
      {"longest match advances by its length", "a b c", "tags=abc people= countries= org= geo="},
      {"shorter match then single words", "a b x c", "tags=ab,c people= countries= org= geo="},
      {"generic key with a template", "москвы области",
       "tags=москва область people= countries= org= geo=москва область"},
      {"quotes stripped and merged", "газпром . газ",
       "tags=газпром people= countries= org=\"газпром\" geo="},
      {"a lone quotation mark stays", "кавычка", "tags=\" people= countries= org= geo="},
      {"slang", "ну блин", "tags=блин people= countries= org= geo= slang"},
      {"one tag in two lists, names with spaces", "париж иван петров москва",
       "tags=париж,иван петров,москва people=иван петров countries=париж org= "
       "geo=москва,париж"},
      // «стали» is a form of both «сталь» and «стать»: two one-word keys with
      // different forms collide, so nothing is reported.
      {"ambiguous forms collide", "стали", "tags= people= countries= org= geo="},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Dump(Run(row.text)), row.expected) << row.name;
  }
}

// The state tells the collector which keywords are names and which stand in
// the first tact (the title); a name is not held down by its corpus count, a
// keyword of the title counts twice.
TEST_F(StateTest, RanksNamesAndTheTitleUp) {
  const word::keyword_df::Table df =
      word::keyword_df::Table::Parse("documents 1000\nмосква 600\nгод 600\naa 600\n");
  const word::Schema ranked(*stores_.index, df);
  const auto tags = [&](std::string_view text) {
    State state(stores_.forms, ranked);
    for (const auto& t : Split(text)) state.OnToken(t);
    return state.Finish().Tags;
  };
  using Tags = std::vector<std::string>;
  // No title; год counts 2, москва (a place) 1.
  EXPECT_EQ(tags(". год . год . москве"), (Tags{"москва", "год"}));
  // год counts 2, once in the title; aa counts 3.
  EXPECT_EQ(tags("год . aa . aa . aa . год"), (Tags{"год", "aa"}));
  EXPECT_EQ(tags(". год . aa . aa . aa . год"), (Tags{"aa", "год"}));
}

TEST_F(StateTest, LongDocumentKeepsTheWindowBounded) {
  State state(stores_.forms, schema_);
  for (int i = 0; i < 30000; ++i) state.OnToken(i % 7 == 6 ? "." : "москве");
  auto r = state.Finish();
  EXPECT_EQ(Dump(r), "tags=москва people= countries= org= geo=москва");
}

// The state prunes paths that no key continues and computes each token's forms
// once; the reference walks every path as the algorithm is written. Random
// token streams over a vocabulary rich in forms, labels, templates and phrase
// heads must give the same result from both.
constexpr std::string_view kRichForms =
    "москва москвы москве\n"
    "река реки реке\n"
    "тверь твери\n"
    "сталь стали\n"
    "стать стали\n"
    "иван ивана\n"
    "петров петрова\n"
    "северо северная\n"
    "озеро озера озере\n"
    "западный западного\n";

// Some templates point past the words of their key: =гео_река has two words but uses $3, and
// =вода_x_y_z has four but uses @5. Keys also share beginnings, as x_y and x_y_z_w_v do, so a long
// path may fail late and fall back to a short one. Both implementations have to agree on these
// cases too.
constexpr std::string_view kRichSchema =
    "москва +москва =гео\n"
    "тверь +тверь =гео =город\n"
    "река +река =вода\n"
    "=гео_река +$1_река +$2 +$3 =гео\n"
    "озеро +озеро =водоем\n"
    "=гео_=водоем +@1 +@2 +$4_$5 =гео\n"
    "=гео_=гео +@1 +@2\n"
    "=гео_=гео_=гео +$1_$2_$3\n"
    "=вода_x_y_z +@5 +$4\n"
    "москва_река +москва-река =гео\n"
    "москва_река_. +москва-река\n"
    "тверь_река_. +тверь-река\n"
    "иван_петров +иван_петров =лицо\n"
    "=лицо_=гео +$1_из_$2 =лицо\n"
    "сталь +сталь\n"
    "стать +стать !\n"
    "x_y_z_w_v +длинный\n"
    "x_y +xy\n"
    "y +y =орг\n"
    "северо-западный +северо-запад =гео\n"
    "\"х\" +\"х\"\n"
    "х +х\n";

TEST(StateReference, PrunedSearchFindsWhatTheFullWalkFinds) {
  auto forms = word::forms::Index::Build(kRichForms);
  std::string duplicate;
  auto index = word::SchemaIndex::Build(kRichSchema, 2026, &duplicate);
  ASSERT_NE(index, nullptr);
  word::Schema schema(*index);
  // Holds all the words of the longest key, several sentence marks and one word, прочее, that
  // neither table knows. The two hyphenated words are not in the tables as wholes; only their
  // halves appear among the forms.
  const std::vector<std::string> vocabulary = {
      "москва", "москвы", "москве", "река",  "реке", "озере",   "тверь",   "твери",  "стали", "сталь",
      "иван",   "петрова", "x",     "y",     "z",      "w",       "v",      ".",     "!",
      "?",      ",",       "северо-западного", "северная-западный", "\"х\"", "х", "прочее"};
  // A fixed seed, so a failing document comes up again on the next run with the same standard
  // library.
  std::mt19937 rng(20260101);
  for (int doc = 0; doc < 300; ++doc) {
    // Zero is included, so empty documents are compared as well.
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
    std::vector<std::string> tokens(static_cast<std::size_t>(length(rng)));
    for (auto& t : tokens) t = vocabulary[pick(rng)];

    State state(forms, schema);
    testing::ReferenceState reference(forms, schema);
    for (const auto& t : tokens) {
      state.OnToken(t);
      reference.OnToken(t);
    }
    std::string text;
    for (const auto& t : tokens) text += t + " ";
    // Stops at the first difference and prints the tokens, which can be copied into a row of the
    // Documents test.
    ASSERT_EQ(Dump(state.Finish()), Dump(reference.Finish())) << text;
  }
}

}  // namespace
}  // namespace lexora::miner
