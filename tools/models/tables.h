#ifndef LEXORA_TOOLS_MODELS_TABLES_H_
#define LEXORA_TOOLS_MODELS_TABLES_H_

// Counting a classifier model: the count tables of one model and the four
// texts the service loads them from.
//
// A model is made of counts only. Per training document the tool takes the
// distinct classifier tokens the service itself would see (the classifier's
// own fetcher and stop test), and adds 1 to the count of every such token
// under the document's category: n(t, c) documents of category c hold token t.
//
// The service scores a text by summing, over its distinct tokens t and for
// each category c, n^2 / (K(c) * T(t)) with n the phrases count, K the
// categories count and T the token's total: the share of t's documents that
// are in c times the share of c's documents that hold t. Tokens spread evenly
// over the categories (common words) add nearly the same to every category and
// drown the few telling ones, so the written counts carry a weight per token:
//   info(t) = (max_c s(t, c) / sum_c s(t, c) - 1/C) / (1 - 1/C),
//   s(t, c) = n(t, c) / N(c), N(c) the documents of c, C the categories;
// 0 for a token found equally often in every category, 1 for a token of one
// category only. The phrases text holds round(n * info^power * quantum);
// scaling every count of a token by one factor scales its term by that factor,
// so the weight acts exactly as a per-token weight of the score.
//
// The texts:
//  - categories text: "category K", K = N(c) * quantum, so that n / K is the
//    (weighted) share of the category's documents holding the token;
//  - documents text: "category N(c)" (the service reads only the number of
//    rows);
//  - meta text: "documents_total" (all training documents) and
//    "phrases_total" (rows of the phrases text);
//  - phrases text: "token category:n category:n ...", categories in name
//    order, for the tokens held by at least min_documents documents; fields
//    whose weighted count rounds to 0 are left out, and so are tokens left
//    with no field.
// Lines are sorted by their first field (byte order), so equal inputs give
// equal texts. Every count is positive and every category named in a phrases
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

struct WriteOptions {
  std::int64_t min_documents = 2;  // tokens held by fewer documents are left out
  double power = 0;                // weight = informativeness^power (0: every weight 1)
  std::int64_t quantum = 1;        // counts are written in units of 1/quantum
};

class Tables {
 public:
  // Counts one document: each of its distinct tokens once under `category`.
  void Add(const classify::TokenSet& tokens, const std::string& category);

  // Adds `count` documents' worth of evidence for one token (extra evidence
  // from a scored word list). The category must also receive documents.
  void AddEvidence(const std::string& token, const std::string& category, std::int64_t count);

  // The texts of the model (see above).
  ModelTexts Write(const WriteOptions& options) const;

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
