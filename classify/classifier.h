#ifndef LEXORA_CLASSIFY_CLASSIFIER_H_
#define LEXORA_CLASSIFY_CLASSIFIER_H_

#include <memory>
#include <string>

#include "classify/fetcher.h"
#include "classify/model.h"
#include "classify/score.h"
#include "classify/store.h"

namespace lexora::classify {

// What Classify gives: the weights, or why the text could not be read.
struct [[nodiscard]] ClassifyResult {
  Weights weights;    // empty on failure, and for a text with no known token
  std::string error;  // empty on success
};

struct [[nodiscard]] WordMapResult {
  TokenSet tokens;
  std::string error;
};

// Scores a text against one model with one pair of word lists. Holds only
// references: cheap to create, one per classification. The model, lists and
// stemmer must outlive it. Classify may run on any number of threads at once
// on one model.
class Classifier {
 public:
  Classifier(const Model& model, const Stemmer* stemmer, const Store* seq, const Store* stop)
      : model_(&model), stemmer_(stemmer), seq_(seq), stop_(stop) {}

  // The weight of each category the text touches (see Score). Fails only
  // when the fetcher cannot be made; its error is passed on unchanged.
  ClassifyResult Classify(std::unique_ptr<TokenSource> source) const;

  // The distinct classifier tokens of the text that the stop list does not
  // accept.
  WordMapResult wordMap(std::unique_ptr<TokenSource> source) const;

  double pCategory() const { return classify::pCategory(*model_); }

 private:
  const Model* model_;
  const Stemmer* stemmer_;
  const Store* seq_;
  const Store* stop_;
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_CLASSIFIER_H_
