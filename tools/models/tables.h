#ifndef LEXORA_TOOLS_MODELS_TABLES_H_
#define LEXORA_TOOLS_MODELS_TABLES_H_

// Counting a classifier model: the count tables of one model and the four
// texts the service loads them from.
//
// A model is made of counts only. Per training document the tool takes the
// distinct classifier tokens the service itself would see (the classifier's
// own fetcher and stop test), and adds 1 to the count of every such token
// under the document's category. From these counts:
//  - categories text: "category K", K the number of training documents of
//    the category, so that n / K, the share of the category's documents that
//    hold a token, is the token's weight within the category;
//  - documents text: "category N" with the same document counts (the service
//    reads only the number of rows);
//  - meta text: "documents_total" (all training documents) and
//    "phrases_total" (rows of the phrases text);
//  - phrases text: "token category:n category:n ...", categories in name
//    order, for the tokens found in at least `min_documents` documents.
// Every line is sorted by its first field (byte order), so equal inputs give
// equal texts. Every count is positive, every category named in a phrases
// row has a row of its own: the model's weights are always finite.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "classify/model.h"
#include "classify/score.h"

namespace lexora::tools::models {

// The four texts of one model (not compressed).
struct ModelTexts {
  std::string categories;
  std::string documents;
  std::string phrases;
  std::string meta;
};

class Tables {
 public:
  // Counts one document: each of its distinct tokens once under `category`.
  void Add(const classify::TokenSet& tokens, const std::string& category);

  // Adds `count` documents' worth of evidence for one token (extra evidence
  // from a scored word list). The category must also receive documents.
  void AddEvidence(const std::string& token, const std::string& category, std::int64_t count);

  // The texts of the model, with the tokens held by at least min_documents
  // documents in all categories together.
  ModelTexts Write(std::int64_t min_documents) const;

 private:
  std::map<std::string, std::int64_t> documents_;  // category -> documents
  // token -> category -> documents holding it
  std::map<std::string, std::map<std::string, std::int64_t>, std::less<>> phrases_;
};

// The model the service would build from the texts.
classify::Model Build(const ModelTexts& texts);

// Compresses a text as gzip (maximum compression, no file name, time stamp
// 0), so the same text always gives the same bytes.
std::string Gzip(std::string_view text);

}  // namespace lexora::tools::models

#endif  // LEXORA_TOOLS_MODELS_TABLES_H_
