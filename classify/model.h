#ifndef LEXORA_CLASSIFY_MODEL_H_
#define LEXORA_CLASSIFY_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "classify/counter.h"

namespace lexora::classify {

// Hash for maps keyed by std::string that are looked up by std::string_view
// without building a string.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

using CountMap = StringMap<std::int64_t>;  // key -> count
using PhraseMap = StringMap<Counter>;      // classifier token -> per-category counts

// Every model table is created with room for this many entries.
inline constexpr std::size_t kTableRoom = 20480;

// The model of one category classifier: four tables read from its four
// texts. Built once at start-up and read-only afterwards, so any number of
// threads may read one model at once without locks.
//
// The weights come out exactly as the formula gives them when: every category
// named in a phrases entry has a positive count in `categories`, the counts of
// every phrases entry add up to a positive total, `documents_total` is
// positive and `documents` is not empty. Classify keeps the weights finite
// when a model breaks these conditions (see classifier.h).
struct Model {
  CountMap categories;               // category name -> count of the category
  CountMap documents;                // only its number of rows is used
  std::int64_t documents_total = 0;  // the "documents_total" row of the meta text
  PhraseMap phrases;                 // token -> Counter of category:count fields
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
// (0 when missing), then the phrases. Never fails.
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
[[nodiscard]] std::error_code LoadModel(const ModelData& data, Model& out);

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_MODEL_H_
