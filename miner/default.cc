// The miner over the module-level stores: forms dictionary, schema, the two
// classifiers and the language profiles.
#include <utility>

#include "classify/nclass.h"
#include "classify/tclass.h"
#include "lang/detect.h"
#include "miner/miner.h"

namespace lexora::miner {

namespace {

api::Status Weights(const classify::Classifier& classifier, std::string_view text,
                    std::vector<CatRecord>* out) {
  auto result = classifier.Classify(text);
  if (!result.error.empty()) return api::Status::Error(std::move(result.error));
  out->reserve(result.weights.size());
  for (auto& [name, weight] : result.weights) out->push_back({name, weight});
  return api::Status::Ok();
}

}  // namespace

std::shared_ptr<Miner> Miner::New() {
  Analysers analysers;
  analysers.categories = [](std::string_view text, std::vector<CatRecord>* out) {
    return Weights(classify::nclass::NewClassifier(), text, out);
  };
  analysers.sentiment = [](std::string_view text, std::vector<CatRecord>* out) {
    return Weights(classify::tclass::NewClassifier(), text, out);
  };
  analysers.language = [](std::string_view text) { return lang::Detect(text); };
  return New(word::forms::Default(), word::Schema(), std::move(analysers));
}

}  // namespace lexora::miner
