#ifndef LEXORA_TOOLS_MODELS_TABLES_H_
#define LEXORA_TOOLS_MODELS_TABLES_H_

// Training a classifier model and writing the four texts the service loads
// it from.
//
// The service scores a text by summing, over its distinct tokens t with a
// phrases entry and for each field (c, n) of the entry, the term
// n^2 / (K(c) * T(t)), K the categories count of c and T the total of the
// entry; the weights are these sums scaled to unit length. The counts of a
// token are free to choose, and any wanted non-negative term v(t, c) can be
// written: with a(c) = sqrt(v(t, c) * K(c)) and S = sum_c a(c), the count
// n(t, c) = a(c) * S gives T = S^2 and the term a(c)^2 * S^2 / (K S^2)
// = v(t, c). So a model is a table of non-negative weights v, and a text's
// score for c is the sum of v(t, c) over its distinct tokens. The counts are
// integers: v is scaled by `quantum` first (a common factor of all scores,
// which the normalisation removes) so that rounding hardly moves a term.
//
// The weights are learnt, not merely counted: a softmax regression over the
// presence of tokens (one weight w(t, c) per token and category, no
// intercept), fitted by stochastic gradient descent on the training
// documents. Adding one number to all weights of a token changes no
// category's lead over another, so v(t, c) = w(t, c) - min_c w(t, c) ranks
// the categories exactly as the regression does. Plain counting (the share
// of a category's documents holding a token) lets long documents and big
// categories swamp the rest; the regression weighs each token by what it
// adds to telling the categories apart, which is what a headline of five
// words needs.
//
// The sentiment model's sign is a ratio, positive over the length of the
// score vector, not a difference; `damping` adds the same small weight to
// every category of every token, so that a text with few telling tokens
// comes out near the middle rather than at an extreme.
//
// Reproducible: the documents are visited in an order drawn from a fixed
// seed, token ids follow byte order and every sum runs in a fixed order, so
// the same input gives the same bytes.
//
// The texts:
//  - categories text and documents text: "category N", N the training
//    documents of the category (evidence documents not counted), which is
//    K(c) above;
//  - meta text: "documents_total" (their sum) and "phrases_total" (rows of
//    the phrases text);
//  - phrases text: "token category:n ...", categories in name order, for the
//    tokens held by at least min_documents training documents; fields whose
//    count rounds to 0 are left out, and so are tokens left with no field.
// Lines are sorted by their first field (byte order). Every count is positive
// and every category named in a phrases row has a row of its own: the
// model's weights are always finite.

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
  int epochs = 10;                 // passes over the training documents
  double rate = 0.2;               // step of pass e: rate / (1 + e)
  double l2 = 1e-4;                // weight decay per step
  double damping = 0;              // weight added to every category of every token
  bool balanced = false;           // every category weighs as much as any other (see Fit)
  bool balanced_sources = false;   // and within one, every source as much as any other
  std::int64_t quantum = 1000;     // scale of the weights before rounding (see above)
  std::uint64_t seed = 1;          // of the order the documents are visited in
};

class Tables {
 public:
  // One training document: its distinct tokens, under `category`, from the
  // corpus `source`.
  void Add(const classify::TokenSet& tokens, const std::string& category,
           const std::string& source = "");

  // Extra evidence: `copies` documents made of the one token, under
  // `category` (from a scored word list). The category must also receive
  // real documents.
  void AddEvidence(const std::string& token, const std::string& category, int copies);

  // Trains and writes the texts of the model (see above).
  ModelTexts Write(const WriteOptions& options) const;

 private:
  struct Document {
    std::vector<std::string> tokens;
    std::string category;
    bool evidence;
    std::string source;
  };
  std::vector<Document> documents_;
};

// One token's wanted terms v(t, c), categories in name order.
struct TokenWeights {
  std::string token;
  std::vector<double> weights;
};

// Writes the texts of a model whose term for a token and a category is the
// given weight times quantum, to within a share of about 1 / (weight *
// quantum * documents of the category); negative weights count as 0. `documents`:
// the categories with their positive document counts, which become K; the
// tokens must come in byte order for sorted texts.
ModelTexts WriteWeights(const std::map<std::string, std::int64_t>& documents,
                        const std::vector<TokenWeights>& weights, std::int64_t quantum);

// The model the service would build from the texts.
classify::Model Build(const ModelTexts& texts);

// Compresses a text as gzip (maximum compression, no file name, time stamp
// 0), so the same text always gives the same bytes.
std::string Gzip(std::string_view text);

}  // namespace lexora::tools::models

#endif  // LEXORA_TOOLS_MODELS_TABLES_H_
