// The miner over loaded resources: forms dictionary, schema, the two
// classifiers with their lists and the stemmer, and the language profiles.
#include <utility>

#include "classify/classifier.h"
#include "lang/detect.h"
#include "miner/miner.h"

namespace lexora::miner {

namespace {

using word::WordList;

// A classifier's model and lists, and the stemmer, taken from the resources,
// and the lexicon of the frequent tokens worked out with them.
struct ClassifierParts {
  ClassifierParts(const classify::Model& m, const word::WordSet& seq_set,
                  const word::WordSet& stop_set, const Resources& r)
      : model(&m),
        seq(seq_set, WordList::Rules::kSequence),
        stop(stop_set, WordList::Rules::kStop),
        stems(r.fixed_stems, r.suffixes),
        lexicon(classify::Lexicon::Build(r.classify_tokens, stems, seq, stop, m.scoring)) {}

  util::Status Weights(std::string_view text, std::vector<CatRecord>* out) const {
    auto result = classify::Classifier(*model, &seq, &stop, stems, &lexicon).Classify(text);
    if (!result.status.ok()) return std::move(result.status);
    out->reserve(result.weights.size());
    for (auto& [name, weight] : result.weights) out->push_back({name, weight});
    return util::Status::Ok();
  }

  const classify::Model* model;
  WordList seq;
  WordList stop;
  word::stem::Processor stems;
  classify::Lexicon lexicon;
};

}  // namespace

std::shared_ptr<Miner> Miner::New(std::shared_ptr<const Resources> resources) {
  const Resources& r = *resources;
  Analysers analysers;
  analysers.categories = [parts = ClassifierParts(r.nclass, r.sequence, r.stop, r)](
                             std::string_view text, std::vector<CatRecord>* out) {
    return parts.Weights(text, out);
  };
  analysers.sentiment = [parts = ClassifierParts(r.tclass, r.tclass_sequence, r.tclass_stop, r)](
                            std::string_view text, std::vector<CatRecord>* out) {
    return parts.Weights(text, out);
  };
  analysers.language = [](std::string_view text) { return lang::Detect(text); };
  std::shared_ptr<Miner> miner = New(r.forms, word::Schema(r.schema, r.keyword_df), std::move(analysers));
  miner->resources_ = std::move(resources);
  if (!r.names.empty()) {
    miner->WithNames(
        std::make_shared<ner::Finder>(r.names, r.forms, word::Schema(r.schema), r.gazetteer));
  }
  return miner;
}

}  // namespace lexora::miner
