// Trains the document-category and sentiment models from the labelled corpora
// of the shared data folder, writes their eight texts, and measures both on
// the held-out part of every corpus.
//
//   lexora_models [--shared DIR] [--afinn FILE] [--out DIR] [--report FILE] [--check]
//                 [--dev] [--df-listing FILE] [--split-listing FILE] [--df-half H]
//
// --shared  the shared data folder (default ../shared/data)
// --afinn   the scored word list of @nlpjs/lang-ru (default: in
//           tools/models/node_modules, installed by npm ci in tools/models)
// --out     where the model texts are written (default data)
// --report  the quality table as JSON (default tools/models/quality.json)
// --check   train nothing: measure the model texts already in --out
// --df-listing  every keyword's document count and share per category
//           (tab-separated), for choosing the share of general keywords
// --split-listing  write the split of the news articles (JSON lines, see
//           SplitListing) and end, training nothing
// --dev     leave the held-out items out altogether, keep a fifth of the
//           training part aside and measure on it (for choosing how to train
//           without looking at the held-out items)
// --tokens-only  write classify-tokens.gz (below) and nothing else
// --df-half H  count the keywords' document frequency over the training
//           articles whose text hash is H modulo 2 only (0 or 1), so that
//           lexora_keyword_proxy --half H measures keyword rules on the
//           other half, whose articles the table never counted
//
// Besides the models it writes the keywords' document frequency over the
// training articles of the news corpora (keyword-df.gz in --out; not with
// --check), found by the service's own keyword search over the forms and
// schema compiled into the tool, and the most frequent tokens of the
// training items (classify-tokens.gz in --out; not with --check or --dev),
// which the classifiers work out once at start-up.
//
// Every step is deterministic: the same corpora, tables and lists give the
// same model bytes and the same report.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "classify/classifier.h"
#include "classify/model.h"
#include "classify/nclass.h"
#include "classify/score.h"
#include "classify/tclass.h"
#include "miner/state.h"
#include "res/gzip.h"
#include "text/tokenizer.h"
#include "tools/models/corpus.h"
#include "tools/models/metrics.h"
#include "tools/models/tables.h"
#include "word/forms.h"
#include "word/schema.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::tools::models {
namespace {

constexpr double kHeldOutShare = 0.2;
// How the models are trained (see tables.h). A token enters a phrases table
// only when two training documents hold it (rarer ones are mostly names and
// misspellings). The sentiment damping and the copies per scored word (see
// AddScoredWords) were chosen on a fifth of the training part kept aside, not
// on the held-out items.
constexpr WriteOptions kNclassWrite{.min_documents = 2, .balanced = true};
constexpr WriteOptions kTclassWrite{.min_documents = 2, .damping = 0.3};

struct Options {
  std::string shared = "../shared/data";
  std::string afinn = "tools/models/node_modules/@nlpjs/lang-ru/src/sentiment/afinn_ru.json";
  std::string out = "data";
  std::string report = "tools/models/quality.json";
  std::string df_listing;  // empty: none
  std::string split_listing;  // empty: none
  int df_half = -1;  // -1: every training article
  bool check = false;
  bool dev = false;
  bool tokens_only = false;
};

// A bound on the tokens classify-tokens.gz holds. The training items have
// about 88,000 distinct tokens, all kept; a token they lack is worked out
// per text.
constexpr std::size_t kFrequentTokens = 200000;

// The kFrequentTokens most frequent tokens of the tokenizer over the
// training items, one a line, most frequent first (equals in byte order).
std::string FrequentTokens(const std::vector<const Corpus*>& corpora) {
  std::map<std::string, std::uint64_t, std::less<>> counts;
  std::uint64_t total = 0;
  for (const Corpus* corpus : corpora) {
    for (const Item& item : corpus->items) {
      if (item.held_out) continue;
      auto made = text::Tokenizer::New(std::string_view(item.text));
      if (made.tokenizer == nullptr) continue;
      while (const std::optional<std::string_view> token = made.tokenizer->Token()) {
        auto it = counts.find(*token);
        if (it == counts.end()) it = counts.emplace(std::string(*token), 0).first;
        ++it->second;
        ++total;
      }
    }
  }
  std::vector<std::pair<std::uint64_t, std::string_view>> ranked;
  for (const auto& [token, count] : counts) ranked.emplace_back(count, token);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  ranked.resize(std::min(ranked.size(), kFrequentTokens));
  std::string out;
  std::uint64_t covered = 0;
  for (const auto& [count, token] : ranked) {
    out.append(token).push_back('\n');
    covered += count;
  }
  std::fprintf(stderr, "frequent tokens: %zu of %zu distinct, %.1f%% of %llu tokens\n",
               ranked.size(), counts.size(), total ? 100.0 * covered / total : 0.0,
               static_cast<unsigned long long>(total));
  return out;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Loads the stemmer tables and the four word lists the service loads at
// start-up, with the service's own loaders, from the texts compiled into this
// tool (the data/ files at build time: tools/build-data.sh rebuilds the tool
// after the lists). Training then reads every text through exactly the
// fetcher, stems, lists and list hints that Classify uses.
std::string LoadLexicon() {
  if (!word::stem::Init().ok() || !word::stop::Init().ok() || !word::sequence::Init().ok() ||
      !word::tclass::stop::Init().ok() || !word::tclass::sequence::Init().ok()) {
    return "broken word list or stemmer table compiled into the tool";
  }
  return "";
}

// A corpus with the distinct classifier tokens of every item.
struct Tokenized {
  Corpus corpus;
  std::vector<classify::TokenSet> tokens;
};

std::vector<std::string> Sorted(const classify::TokenSet& tokens) {
  std::vector<std::string> out(tokens.begin(), tokens.end());
  std::sort(out.begin(), out.end());
  return out;
}

Tokenized Tokenize(Corpus corpus, const classify::Classifier& reader) {
  Tokenized t;
  t.tokens.reserve(corpus.items.size());
  for (const Item& item : corpus.items) {
    classify::WordMapResult words = reader.wordMap(item.text);
    t.tokens.push_back(std::move(words.tokens));
  }
  t.corpus = std::move(corpus);
  return t;
}

void Count(const Tokenized& t, Tables& tables) {
  for (std::size_t i = 0; i < t.corpus.items.size(); ++i) {
    if (!t.corpus.items[i].held_out) {
      tables.Add(t.tokens[i], t.corpus.items[i].label, t.corpus.name);
    }
  }
}

// The sentences of another labelling of the same corpus that the counted
// file does not hold: added to the training documents only. A sentence
// counts as held when its text, or its set of tokens (the same sentence with
// other spacing or quotes), is among the counted file's.
void CountOthers(const Tokenized& others, const Tokenized& counted, Tables& tables) {
  std::set<std::string> texts;
  std::set<std::vector<std::string>> token_sets;
  for (std::size_t i = 0; i < counted.corpus.items.size(); ++i) {
    texts.insert(counted.corpus.items[i].text);
    token_sets.insert(Sorted(counted.tokens[i]));
  }
  for (std::size_t i = 0; i < others.corpus.items.size(); ++i) {
    if (texts.count(others.corpus.items[i].text) != 0) continue;
    if (token_sets.count(Sorted(others.tokens[i])) != 0) continue;
    tables.Add(others.tokens[i], others.corpus.items[i].label);
  }
}

// The scored word list (JSON: stem -> score from -5 to 5, as text): each
// word with a score s is counted as round(|s|) documents (at least one)
// holding only that word, positive or negative by the sign of s. The stems
// are the list's; a word whose stem differs from ours never matches a token
// and only takes room.
std::string AddScoredWords(const std::string& path, Tables& tables) {
  std::string text;
  if (!ReadFile(path, text)) return "cannot read " + path;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return path + ": not a JSON object";
  for (const auto& [word, value] : j.items()) {
    if (!value.is_string()) continue;
    char* end = nullptr;
    const std::string& s = value.get_ref<const std::string&>();
    const double score = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0' || score == 0 || !std::isfinite(score)) continue;
    const int copies = std::max(1, static_cast<int>(std::lround(std::fabs(score))));
    tables.AddEvidence(word, score > 0 ? "positive" : "negative", copies);
  }
  return "";
}

std::string Shown(std::string label) {
  for (char& ch : label) {
    if (ch == '_') ch = ' ';
  }
  return label;
}

// The first-ranked category of a result: the highest weight, the first name
// among equals (the order the analysis reports them in); "" for none.
std::string Top(const classify::Weights& weights) {
  std::string best;
  double most = -1;
  for (const auto& [name, weight] : weights) {
    if (weight > most || (weight == most && name < best)) {
      best = name;
      most = weight;
    }
  }
  return best;
}

struct Row {
  std::string model, set, metric;
  std::size_t items;
  double value, baseline, goal;  // goal < 0: none
  nlohmann::json extra = nullptr;  // further figures of the row, if any
};

double Rounded(double v) { return std::round(v * 10000) / 10000; }

// The held-out items of some corpora, measured together: top-1 accuracy
// against the constant answer, macro-F1, the recall of every category, the
// confusion table (gold -> first-ranked -> items) and the accuracy per
// corpus, which shows whether a category is told by its subject or by the
// style of the one source that brings it.
void Categories(const classify::Model& model, const std::vector<const Tokenized*>& sets,
                const std::string& set, const std::string& majority, double goal,
                std::vector<Row>& rows) {
  std::vector<std::string> gold, predicted, constant;
  std::map<std::string, std::map<std::string, std::size_t>> confusion;
  std::map<std::string, std::pair<std::size_t, std::size_t>> by_source;  // hits, items
  for (const Tokenized* t : sets) {
    for (std::size_t i = 0; i < t->corpus.items.size(); ++i) {
      if (!t->corpus.items[i].held_out) continue;
      gold.push_back(Shown(t->corpus.items[i].label));
      predicted.push_back(Top(classify::Score(model, t->tokens[i])));
      constant.push_back(Shown(majority));
      ++confusion[gold.back()][predicted.back()];
      auto& [hits, items] = by_source[t->corpus.name];
      hits += gold.back() == predicted.back() ? 1 : 0;
      ++items;
    }
  }
  nlohmann::json recall = nlohmann::json::object(), table = nlohmann::json::object(),
                 sources = nlohmann::json::object();
  for (const auto& [category, row] : confusion) {
    std::size_t items = 0;
    for (const auto& [first, n] : row) items += n;
    const auto right = row.find(category);
    recall[category] =
        Rounded(right == row.end() ? 0.0 : static_cast<double>(right->second) / items);
    table[category] = row;
  }
  for (const auto& [source, counts] : by_source) {
    sources[source] = {{"items", counts.second},
                       {"top-1 accuracy",
                        Rounded(static_cast<double>(counts.first) / counts.second)}};
  }
  rows.push_back({"categories", set, "top-1 accuracy", gold.size(), Accuracy(gold, predicted),
                  Accuracy(gold, constant), goal,
                  {{"recall", recall}, {"confusion", table}, {"sources", sources}}});
  rows.push_back({"categories", set, "macro-F1", gold.size(), MacroF1(gold, predicted),
                  MacroF1(gold, constant), -1});
}

void Sentiment(const classify::Model& model, const Tokenized& t, const std::string& set,
               std::vector<Row>& rows) {
  std::vector<double> signs;
  std::vector<bool> positive;
  std::size_t hits = 0, positives = 0;
  for (std::size_t i = 0; i < t.corpus.items.size(); ++i) {
    if (!t.corpus.items[i].held_out) continue;
    const classify::Weights w = classify::Score(model, t.tokens[i]);
    const auto pos = w.find("positive"), neg = w.find("negative");
    const double p = pos == w.end() ? 0 : pos->second;
    const double n = neg == w.end() ? 0 : neg->second;
    const bool is_positive = t.corpus.items[i].label == "positive";
    signs.push_back(p);
    positive.push_back(is_positive);
    hits += (p > n) == is_positive ? 1 : 0;
    positives += is_positive ? 1 : 0;
  }
  const double items = static_cast<double>(signs.size());
  const double majority = std::max(positives, signs.size() - positives) / std::max(items, 1.0);
  rows.push_back({"sentiment", set, "positive-vs-negative accuracy", signs.size(),
                  static_cast<double>(hits) / std::max(items, 1.0), majority, -1});
  rows.push_back({"sentiment", set, "ROC AUC of the sign", signs.size(), RocAuc(signs, positive),
                  0.5, 0.85});
}

void Print(const std::vector<Row>& rows) {
  std::printf("%-10s %-10s %-30s %6s %7s %9s %5s\n", "model", "held out", "measure", "items",
              "model", "baseline", "goal");
  for (const Row& r : rows) {
    char goal[16] = "";
    if (r.goal >= 0) std::snprintf(goal, sizeof goal, "%.2f", r.goal);
    std::printf("%-10s %-10s %-30s %6zu %7.3f %9.3f %5s\n", r.model.c_str(), r.set.c_str(),
                r.metric.c_str(), r.items, r.value, r.baseline, goal);
    if (r.extra.contains("recall")) {
      for (const auto& [category, recall] : r.extra["recall"].items()) {
        std::printf("%32s recall %.3f  first:", category.c_str(), recall.get<double>());
        for (const auto& [first, n] : r.extra["confusion"][category].items()) {
          std::printf(" %s %d", first.c_str(), n.get<int>());
        }
        std::printf("\n");
      }
      for (const auto& [source, figures] : r.extra["sources"].items()) {
        std::printf("%32s %4d items, top-1 %.3f\n", source.c_str(), figures["items"].get<int>(),
                    figures["top-1 accuracy"].get<double>());
      }
    }
  }
}

nlohmann::json Json(const std::vector<Row>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const Row& r : rows) {
    nlohmann::json row = {{"model", r.model},
                          {"set", r.set},
                          {"measure", r.metric},
                          {"items", r.items},
                          {"value", Rounded(r.value)},
                          {"baseline", Rounded(r.baseline)}};
    if (r.goal >= 0) row["goal"] = r.goal;
    if (r.extra.is_object()) row.update(r.extra);
    out.push_back(row);
  }
  return out;
}

// The text of word::keyword_df: in how many of the training articles the
// keyword search finds each keyword. The tool never loads a table of its
// own, so no keyword is left out as general here and the counts do not
// depend on an earlier table. Keywords of one document are left out: the
// table orders ties, and one document says little.
//
// A keyword is general when it is common whatever the text is about, so it
// tells nothing about the text. Two kinds are counted so:
//  - common in every category: at least kGeneralShare of the documents of
//    each hold it (рамка, мера, течение, весна);
//  - common in most categories alike: at least kGeneralShare of the
//    documents of kSpreadCategories categories hold it, and no category's
//    share exceeds kSpreadRatio times the mean share over the categories.
//    The names of news sources (риа новости, издание, пресс-конференция)
//    and general nouns (повышение, обеспечение, точка, пример) are of this
//    kind; a subject is common in one category far beyond the others (суд
//    in crime news, театр in culture, рост in economy).
// A person, a country or a place is never general: where a text names it
// often, it is the subject (москва, сша).
//
// A keyword is marked "source" when it is a news source's own name: at
// least kSourceShare of the documents of one source hold it in each of the
// source's categories of kSourceCategoryDocuments documents or more, two such
// categories at least (rt, риа новости; a subject of one source is common in
// one category, not in all of them). The analysis that reads names with the
// tagger leaves it out; a person, a country or a place is never one.
//
// `listing` gets every keyword of two documents or more with its count and
// its share per category, rarest category first, for choosing the figures.
// On that listing: of the keywords whose rarest-category share is 0.5 % or
// more, about 85 % are general nouns a reader rejects; below 0.5 % countries
// and subjects (украина, китай, оружие, больница) come in at once. Of the
// keywords of five categories or more, those within 2.5 times the mean are
// mostly general nouns and source names, those beyond mostly subjects
// (полиция, преступление, театр, оружие).
constexpr double kGeneralShare = 0.005;
constexpr std::size_t kSpreadCategories = 5;
constexpr double kSpreadRatio = 2.5;
constexpr double kSourceShare = 0.2;
constexpr std::uint32_t kSourceCategoryDocuments = 30;

std::string KeywordDf(const std::vector<const Tokenized*>& sets, int half, std::string* listing) {
  std::map<std::string, std::map<std::string, std::uint32_t>> counts;  // key -> category -> n
  std::map<std::string, std::uint32_t> per_category;
  // The same by source (the index in `sets`) and category.
  std::map<std::string, std::map<std::pair<std::size_t, std::string>, std::uint32_t>> by_source;
  std::map<std::pair<std::size_t, std::string>, std::uint32_t> per_source;
  std::set<std::string> entities;  // people, countries and places
  std::uint32_t documents = 0;
  const word::Schema schema;
  const auto key = [](std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
  };
  for (std::size_t source = 0; source < sets.size(); ++source) {
    for (const Item& item : sets[source]->corpus.items) {
      if (item.held_out || (half >= 0 && Fnv1a(item.text) % 2 != static_cast<unsigned>(half))) {
        continue;
      }
      auto made = text::Tokenizer::New(std::string_view(item.text));
      if (!made.tokenizer) continue;
      miner::State state(word::forms::Default(), schema);
      while (auto token = made.tokenizer->Token()) state.OnToken(*token);
      ++documents;
      ++per_category[item.label];
      ++per_source[{source, item.label}];
      miner::StateResult found = state.Finish();
      for (const auto* list : {&found.People, &found.Countries, &found.Geo}) {
        for (const std::string& name : *list) entities.insert(key(name));
      }
      for (const std::string& tag : found.Tags) {
        ++counts[key(tag)][item.label];
        ++by_source[key(tag)][{source, item.label}];
      }
    }
  }
  std::string text = "documents " + std::to_string(documents) + "\n";
  for (const auto& [term, by_category] : counts) {
    std::uint32_t n = 0;
    for (const auto& [category, k] : by_category) n += k;
    if (n < 2) continue;
    std::vector<std::pair<double, std::string>> shares;
    double sum = 0;
    std::size_t common = 0;
    for (const auto& [category, total] : per_category) {
      const auto k = by_category.find(category);
      shares.emplace_back((k == by_category.end() ? 0.0 : k->second) / total, category);
      sum += shares.back().first;
      common += shares.back().first >= kGeneralShare ? 1 : 0;
    }
    std::sort(shares.begin(), shares.end());
    const double mean = shares.empty() ? 0 : sum / static_cast<double>(shares.size());
    const bool everywhere = !shares.empty() && shares.front().first >= kGeneralShare;
    const bool spread = common >= kSpreadCategories && shares.back().first <= kSpreadRatio * mean;
    bool source_name = false;
    for (std::size_t source = 0; source < sets.size() && !source_name; ++source) {
      std::size_t categories = 0, held = 0;
      for (const auto& [at, total] : per_source) {
        if (at.first != source || total < kSourceCategoryDocuments) continue;
        ++categories;
        const auto k = by_source[term].find(at);
        const std::uint32_t holding = k == by_source[term].end() ? 0 : k->second;
        held += holding >= kSourceShare * total ? 1 : 0;
      }
      source_name = categories >= 2 && held == categories;
    }
    const bool entity = entities.count(term) != 0;
    const bool general = (everywhere || spread) && !entity;
    const char* mark = general ? " general" : source_name && !entity ? " source" : "";
    text += term + " " + std::to_string(n) + mark + "\n";
    if (listing != nullptr) {
      *listing += term + "\t" + std::to_string(n);
      for (const auto& [share, category] : shares) {
        char figure[16];
        std::snprintf(figure, sizeof figure, " %.3f", share);
        *listing += "\t" + category + figure;
      }
      *listing += "\n";
    }
  }
  return text;
}

// The news articles of each source and rubric by their side of the split,
// in the order that the split gives them (its text hash), one JSON object a
// line: source, rubric, held_out, place (0-based in that order), of (the
// items of that source, rubric and side), title and content (the text after
// the title and its " . "). Readers choose the articles they judge by place.
std::string SplitListing(const std::vector<const Corpus*>& corpora) {
  std::string out;
  for (const Corpus* corpus : corpora) {
    std::map<std::pair<std::string, bool>, std::vector<const Item*>> lists;
    for (const Item& item : corpus->items) lists[{item.rubric, item.held_out}].push_back(&item);
    for (auto& [at, items] : lists) {
      std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) {
        const std::uint64_t ha = Fnv1a(a->text), hb = Fnv1a(b->text);
        return ha != hb ? ha < hb : a->text < b->text;
      });
      for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& text = items[i]->text;
        const std::size_t title = std::min(items[i]->title, text.size());
        const nlohmann::json line = {
            {"source", corpus->name},
            {"rubric", at.first},
            {"held_out", at.second},
            {"place", i},
            {"of", items.size()},
            {"title", text.substr(0, title)},
            {"content", text.substr(std::min(title + 3, text.size()))}};
        out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
      }
    }
  }
  return out;
}

const char* const kParts[] = {"categories", "documents", "phrases", "meta"};

std::string WriteModel(const std::string& dir, const std::string& prefix, const ModelTexts& t) {
  const std::string* texts[] = {&t.categories, &t.documents, &t.phrases, &t.meta};
  for (int i = 0; i < 4; ++i) {
    const std::string path = dir + "/" + prefix + "-" + kParts[i] + ".gz";
    if (!WriteFile(path, Gzip(*texts[i]))) return "cannot write " + path;
  }
  return "";
}

std::string ReadModel(const std::string& dir, const std::string& prefix, classify::Model& out) {
  std::string gz[4];
  for (int i = 0; i < 4; ++i) {
    const std::string path = dir + "/" + prefix + "-" + kParts[i] + ".gz";
    if (!ReadFile(path, gz[i])) return "cannot read " + path;
  }
  if (!classify::LoadModel({Bytes(gz[0]), Bytes(gz[1]), Bytes(gz[2]), Bytes(gz[3])}, out).ok()) {
    return "broken model text in " + dir;
  }
  return "";
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "lexora_models: %s\n", message.c_str());
  return 1;
}

int Run(const Options& opt) {
  if (std::string e = LoadLexicon(); !e.empty()) return Fail(e);
  // Only their fetchers and stop tests are used (wordMap), not their models.
  const classify::Classifier nreader = classify::nclass::NewClassifier();
  const classify::Classifier treader = classify::tclass::NewClassifier();

  const std::string& s = opt.shared;
  ReadResult read[] = {
      ReadLenta(s + "/topics/lenta-headlines-2024/lenta.csv"),
      ReadRt(s + "/topics/rt-sections/rt_sections.jsonl"),
      ReadSentences(s + "/sentiment/open-sentiment-corpus/" +
                        "opensentimentcorpus-final-by-total-agreement-with-expert-validation.csv"),
      ReadReviews(s + "/sentiment/sentirueval2015-reviews/"
                      "sentirueval2015_reviews_whole_sentiment.csv"),
      ReadSentences(s + "/sentiment/open-sentiment-corpus/" +
                    "opensentimentcorpus-final-by-majority.csv"),
      ReadRia(s + "/topics/ria-news-topics/ria_news_topics.jsonl"),
      ReadCrime(s + "/topics/lenta-crime-taiga/lenta_crime_taiga.jsonl"),
      ReadTopicSentences(s + "/topics/sib200-rus/sib200_rus.jsonl"),
  };
  for (const ReadResult& r : read) {
    if (!r.error.empty()) return Fail(r.error);
  }
  // The reviews and the topic sentences come with their own test split; the
  // others are split here.
  for (int i : {0, 1, 2, 5, 6}) HoldOut(read[i].corpus, kHeldOutShare);
  if (!opt.split_listing.empty()) {
    const std::string listing = SplitListing({&read[1].corpus, &read[5].corpus, &read[6].corpus});
    if (!WriteFile(opt.split_listing, listing)) return Fail("cannot write " + opt.split_listing);
    return 0;
  }
  if (!opt.check && !opt.dev) {
    // Not the majority sentences: they hold the held-out ones of read[2].
    std::vector<const Corpus*> corpora;
    for (int i : {0, 1, 2, 3, 5, 6, 7}) corpora.push_back(&read[i].corpus);
    const std::string path = opt.out + "/classify-tokens.gz";
    if (!WriteFile(path, Gzip(FrequentTokens(corpora)))) return Fail("cannot write " + path);
    if (opt.tokens_only) return 0;
  }
  if (opt.dev) {
    for (ReadResult& r : read) {
      std::erase_if(r.corpus.items, [](const Item& item) { return item.held_out; });
      HoldOut(r.corpus, kHeldOutShare);
    }
  }
  const Tokenized lenta = Tokenize(std::move(read[0].corpus), nreader);
  const Tokenized rt = Tokenize(std::move(read[1].corpus), nreader);
  const Tokenized sentences = Tokenize(std::move(read[2].corpus), treader);
  const Tokenized reviews = Tokenize(std::move(read[3].corpus), treader);
  const Tokenized majority_sentences = Tokenize(std::move(read[4].corpus), treader);
  const Tokenized ria = Tokenize(std::move(read[5].corpus), nreader);
  const Tokenized crime = Tokenize(std::move(read[6].corpus), nreader);
  // The held-out topic sentences, three to a text, are measured with the
  // articles: a short paragraph of one subject, as many a user sends, and
  // enough science texts for that category's recall.
  const Tokenized topic_groups =
      Tokenize(GroupHeldOut(read[7].corpus, 3, "topic-sentence-groups"), nreader);
  const Tokenized topic_sentences = Tokenize(std::move(read[7].corpus), nreader);
  const std::vector<const Tokenized*> topics = {&lenta, &rt, &ria, &crime, &topic_sentences};

  classify::Model nclass, tclass;
  if (opt.check) {
    if (std::string e = ReadModel(opt.out, "nclass", nclass); !e.empty()) return Fail(e);
    if (std::string e = ReadModel(opt.out, "tclass", tclass); !e.empty()) return Fail(e);
  } else {
    Tables ntables, ttables;
    for (const Tokenized* t : topics) Count(*t, ntables);
    Count(sentences, ttables);
    Count(reviews, ttables);
    CountOthers(majority_sentences, sentences, ttables);
    if (std::string e = AddScoredWords(opt.afinn, ttables); !e.empty()) return Fail(e);
    const ModelTexts ntexts = ntables.Write(kNclassWrite);
    const ModelTexts ttexts = ttables.Write(kTclassWrite);
    if (std::string e = WriteModel(opt.out, "nclass", ntexts); !e.empty()) return Fail(e);
    if (std::string e = WriteModel(opt.out, "tclass", ttexts); !e.empty()) return Fail(e);
    nclass = Build(ntexts);
    tclass = Build(ttexts);
  }
  if (!opt.check && !opt.dev) {
    if (!word::forms::Init().ok() || !word::InitS().ok()) {
      return Fail("broken forms or schema in the tool");
    }
    const std::string df_path = opt.out + "/keyword-df.gz";
    std::string listing;
    if (!WriteFile(df_path, Gzip(KeywordDf({&rt, &ria, &crime}, opt.df_half, &listing)))) {
      return Fail("cannot write " + df_path);
    }
    if (!opt.df_listing.empty() && !WriteFile(opt.df_listing, listing)) {
      return Fail("cannot write " + opt.df_listing);
    }
  }

  // The most frequent category of the training documents.
  std::vector<std::string> train_labels;
  for (const Tokenized* t : topics) {
    for (const Item& item : t->corpus.items) {
      if (!item.held_out) train_labels.push_back(item.label);
    }
  }
  const std::string majority = MostFrequent(train_labels);

  std::vector<Row> rows;
  Categories(nclass, {&rt, &ria, &crime, &topic_groups}, "articles", majority, 0.85, rows);
  Categories(nclass, {&topic_sentences}, "sentences", majority, -1, rows);
  Categories(nclass, {&lenta}, "headlines", majority, 0.80, rows);
  Sentiment(tclass, sentences, "sentences", rows);
  Sentiment(tclass, reviews, "reviews", rows);
  Print(rows);
  if (!opt.report.empty() && !WriteFile(opt.report, Json(rows).dump(2) + "\n")) {
    return Fail("cannot write " + opt.report);
  }
  return 0;
}

}  // namespace
}  // namespace lexora::tools::models

int main(int argc, char** argv) {
  lexora::tools::models::Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    std::string* value = nullptr;
    if (a == "--shared") value = &opt.shared;
    if (a == "--afinn") value = &opt.afinn;
    if (a == "--out") value = &opt.out;
    if (a == "--report") value = &opt.report;
    if (a == "--df-listing") value = &opt.df_listing;
    if (a == "--split-listing") value = &opt.split_listing;
    if (a == "--tokens-only") {
      opt.tokens_only = true;
      continue;
    }
    std::string half;
    if (a == "--df-half") value = &half;
    if (a == "--check" || a == "--dev") {
      (a == "--check" ? opt.check : opt.dev) = true;
      continue;
    }
    if (value == nullptr || i + 1 >= argc) {
      std::fprintf(stderr,
                   "usage: lexora_models [--shared DIR] [--afinn FILE] [--out DIR] "
                   "[--report FILE] [--df-listing FILE] [--split-listing FILE] [--df-half H] "
                   "[--check] [--dev] [--tokens-only]\n");
      return 2;
    }
    *value = argv[++i];
    if (value == &half) {
      if (half != "0" && half != "1") {
        std::fprintf(stderr, "lexora_models: --df-half takes 0 or 1\n");
        return 2;
      }
      opt.df_half = half[0] - '0';
    }
  }
  return lexora::tools::models::Run(opt);
}
