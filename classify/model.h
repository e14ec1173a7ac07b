#ifndef LEXORA_CLASSIFY_MODEL_H_
#define LEXORA_CLASSIFY_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "classify/counter.h"
#include "util/hash.h"
#include "util/prefetch.h"
#include "util/status.h"
#include "word/string_table.h"

namespace lexora::classify {

using util::StringHash;
using util::StringMap;

using CountMap = StringMap<std::int64_t>;  // key -> count
using PhraseMap = StringMap<Counter>;      // classifier token -> per-category counts

// Every model table is created with room for this many entries.
inline constexpr std::size_t kTableRoom = 20480;

// The phrases table made ready for scoring: every token's Counter read once
// when the model is built, instead of once per classified text.
//
// Token t with entry E (total T = Sum(E)) holds, per field (c, n) of E in
// field order, the term ((n * n) / K) / T with K the categories count of c,
// worked out in the same floating-point steps as the score formula, so adding
// the terms gives the same bits as computing them on the fly. Fields whose
// category has no positive count are left out, and so is every field of a
// token whose total is not positive (such a token scores nothing). Categories
// are numbered from 0; each keeps its name with "_" shown as a space.
//
// Layout: tokens interned in one StringTable (id = token number) behind a
// KeyFilter; the terms of token i are terms_[begin_[i], begin_[i + 1]).
// Read-only after Build; any number of threads may read it at once.
class PhraseIndex {
 public:
  static constexpr std::uint32_t kNone = word::StringTable::kNone;

  struct Term {
    std::uint32_t category;
    double value;
  };

  PhraseIndex() = default;
  static PhraseIndex Build(const PhraseMap& phrases, const CountMap& categories);

  // The number of a token, or kNone when it has no phrases entry.
  std::uint32_t Find(std::string_view token) const {
    if (!filter_.MayContain(token)) return kNone;
    return tokens_.Find(token);
  }
  // Asks for the memory Find(token) reads first (a hint): a caller that
  // knows a token some time before it looks it up overlaps the misses.
  void Prefetch(std::string_view token) const {
    filter_.Prefetch(token);
    tokens_.Prefetch(word::StringTable::Hash(token));
  }
  std::span<const Term> Terms(std::uint32_t token) const {
    return std::span<const Term>(terms_).subspan(begin_[token], begin_[token + 1] - begin_[token]);
  }
  std::size_t size() const { return begin_.size() - 1; }

  // Ask the processor to fetch where a token's terms lie, and (once that
  // has arrived) its terms: a caller that knows the tokens it reads next
  // overlaps their cache misses.
  void PrefetchBounds(std::uint32_t token) const { util::Prefetch(&begin_[token]); }
  void PrefetchTerms(std::uint32_t token) const {
    util::Prefetch(terms_.data() + begin_[token]);
  }


  std::size_t categories() const { return names_.size(); }
  // The category's name as the result shows it ("_" turned to a space).
  const std::string& Name(std::uint32_t category) const { return names_[category]; }

 private:
  word::StringTable tokens_;
  word::KeyFilter filter_;
  std::vector<std::uint32_t> begin_{0};
  std::vector<Term> terms_;
  std::vector<std::string> names_;
};

// The model of one category classifier: four tables read from its four
// texts. Built once at start-up and read-only afterwards, so any number of
// threads may read one model at once without locks.
//
// The weights come out exactly as the formula gives them when: every category
// named in a phrases entry has a positive count in `categories`, the counts of
// every phrases entry add up to a positive total, `documents_total` is
// positive and `documents` is not empty. Classify keeps the weights finite
// when a model breaks these conditions (see classifier.h).
//
// `scoring` is derived from `phrases` and `categories` by BuildModel; the
// classifier scores with it alone.
struct Model {
  CountMap categories;               // category name -> count of the category
  CountMap documents;                // only its number of rows is used
  std::int64_t documents_total = 0;  // the "documents_total" row of the meta text
  PhraseMap phrases;                 // token -> Counter of category:count fields
  PhraseIndex scoring;               // phrases made ready for scoring
};

// The texts of one model, decompressed. Views must stay valid for the call.
struct ModelTexts {
  std::string_view categories;
  std::string_view documents;
  std::string_view phrases;
  std::string_view meta;
};

// Reads a categories, documents or meta text. Per line: fewer than two
// fields, skipped; otherwise the last field is the count (ParseCount) and the
// fields before it, joined with single spaces, are the key. A later line with
// the same key replaces the earlier value. Lines are not lower-cased.
CountMap loadCounterMap(std::string_view text);

// Reads a phrases text. Per line: fewer than two fields, skipped; otherwise
// the first field is the token and the remaining fields, joined with single
// spaces, its Counter. A later line with the same token replaces the earlier.
PhraseMap loadPhrases(std::string_view text);

// Builds a model from its four texts: documents, categories and meta with
// loadCounterMap, the documents total from the meta row "documents_total"
// (0 when missing), then the phrases and their scoring index. Never fails.
Model BuildModel(const ModelTexts& texts);

// The gzip streams of a model's four texts.
struct ModelData {
  std::span<const unsigned char> categories;
  std::span<const unsigned char> documents;
  std::span<const unsigned char> phrases;
  std::span<const unsigned char> meta;
};

// Decompresses the categories, documents, phrases and meta texts, in this
// order, returning the first error (out is then left as it was); otherwise
// builds the model into out. Only a broken gzip header is an error: a stream
// damaged further on gives the text up to the damage.
util::Status LoadModel(const ModelData& data, Model& out);

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_MODEL_H_
