#ifndef LEXORA_TOOLS_MODELS_CORPUS_H_
#define LEXORA_TOOLS_MODELS_CORPUS_H_

// The labelled corpora the two classifier models are counted from, read in
// place from the shared data folder (never copied into the project), and the
// deterministic split of each corpus into a training part and a held-out part.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::tools::models {

// One labelled text. `label` is the model's category name ("_" between words).
struct Item {
  std::string text;
  std::string label;
  bool held_out = false;  // kept out of the counts, used only to measure
  int order = 0;          // the item's place in its source, where it has one
  std::string rubric{};   // the source's own rubric or section, where it has one
  std::size_t title = 0;  // bytes of `text` that are the title (then " . ")
  // Bytes of `text` after the title's " . " that are the summary (then " . "),
  // where the source has one.
  std::size_t summary = 0;
};

// A named corpus with its items.
struct Corpus {
  std::string name;
  std::vector<Item> items;
};

// The result of reading a corpus: the corpus, or why it could not be read.
struct ReadResult {
  Corpus corpus;
  std::string error;  // empty on success
};

// The rubrics of the news publishers mapped onto the document categories.
// Rubrics missing from the map are not used.
const std::map<std::string, std::string, std::less<>>& LentaRubrics();
const std::map<std::string, std::string, std::less<>>& RtSections();
const std::map<std::string, std::string, std::less<>>& RiaRubrics();
const std::map<std::string, std::string, std::less<>>& SentenceTopics();

// The category of an item of `rubric` titled `title`: the rubric's, but
// "происшествия" when the title reports a fire, a crash or a natural disaster
// (ReportsAccident) and the rubric is a general one (politics, economy,
// society) or one left out; "" for an item left out.
std::string WithAccidents(const std::map<std::string, std::string, std::less<>>& rubrics,
                          std::string_view rubric, std::string_view title);
bool ReportsAccident(std::string_view headline);

// Lenta.ru headlines (CSV: dates,topics,titles); the text is the headline,
// the category WithAccidents.
ReadResult ReadLenta(const std::string& path);
// RT articles (JSON lines: url, topic, title, summary, text); the text is the
// title, the summary and the body joined with " . ", as the analysis joins
// the parts of a document; the category WithAccidents of the title.
ReadResult ReadRt(const std::string& path);
// RIA articles (JSON lines: title, text, label, ...); the text is the title
// and the body without its dateline, joined with " . "; the category
// WithAccidents of the title.
ReadResult ReadRia(const std::string& path);
// Crime articles (JSON lines: title, text, ...), all under "происшествия";
// the text is the title and the body joined with " . ".
ReadResult ReadCrime(const std::string& path);
// Topic-labelled sentences (JSON lines: text, label, split, index_id); the
// test split is held out; `order` is the sentence's index.
ReadResult ReadTopicSentences(const std::string& path);
// The held-out items of a corpus of sentences as short texts: within a label,
// in the order of their index, every `size` sentences joined (the last group
// may be shorter). Sentences of one source text have neighbouring indices, so
// a group is mostly one paragraph of one subject.
Corpus GroupHeldOut(const Corpus& corpus, std::size_t size, std::string name);
// News sentences (CSV: Sentence,Sentiment); positive and negative only.
ReadResult ReadSentences(const std::string& path);
// Reviews (CSV: domain,split,review_id,object,whole_sentiment,text); positive
// and negative only; the test split is held out.
ReadResult ReadReviews(const std::string& path);

// Marks a stratified share of the items of every label as held out: within a
// label the items are ordered by a hash of their text (ties by text) and the
// first round(share * count) are held out. The same items give the same split
// on every machine and in every run.
void HoldOut(Corpus& corpus, double share);

// Splits one line-based CSV text into records of fields (RFC 4180 quoting:
// fields in double quotes may hold commas, line breaks and doubled quotes).
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

// Reads the whole file into `out`; false when it cannot be opened.
bool ReadFile(const std::string& path, std::string& out);

// 64-bit FNV-1a of the bytes.
std::uint64_t Fnv1a(std::string_view s);

}  // namespace lexora::tools::models

#endif  // LEXORA_TOOLS_MODELS_CORPUS_H_
