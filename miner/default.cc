// The miner over loaded resources: forms dictionary, schema, the two
// classifiers with their lists and the stemmer, and the language profiles.
#include <memory>
#include <utility>

#include "classify/classifier.h"
#include "lang/detect.h"
#include "miner/miner.h"

namespace lexora::miner {

namespace {

using word::WordList;

// The two classifiers' models and lists and the stemmer, taken from the
// resources, and the lexicon of the training items' tokens worked out with
// them: view 0 for the document categories, view 1 for the sentiment.
struct Classifiers {
  explicit Classifiers(const Resources& r)
      : seq(r.sequence, WordList::Rules::kSequence),
        stop(r.stop, WordList::Rules::kStop),
        tseq(r.tclass_sequence, WordList::Rules::kSequence),
        tstop(r.tclass_stop, WordList::Rules::kStop),
        stems(r.fixed_stems, r.suffixes),
        categories(r.nclass, &seq, &stop, stems, &lexicon, 0),
        sentiment(r.tclass, &tseq, &tstop, stems, &lexicon, 1) {
    const classify::Lexicon::View views[] = {{&seq, &stop, &r.nclass.scoring},
                                             {&tseq, &tstop, &r.tclass.scoring}};
    lexicon = classify::Lexicon::Build(r.classify_tokens, stems, views);
  }
  Classifiers(const Classifiers&) = delete;
  Classifiers& operator=(const Classifiers&) = delete;

  static util::Status Weights(const classify::Classifier& c, std::string_view text,
                              std::vector<CatRecord>* out) {
    auto result = c.Classify(text);
    if (!result.status.ok()) return std::move(result.status);
    out->reserve(result.weights.size());
    for (auto& [name, weight] : result.weights) out->push_back({name, weight});
    return util::Status::Ok();
  }

  WordList seq, stop, tseq, tstop;
  word::stem::Processor stems;
  classify::Lexicon lexicon;
  classify::Classifier categories, sentiment;
};

}  // namespace

std::shared_ptr<Miner> Miner::New(std::shared_ptr<const Resources> resources) {
  const Resources& r = *resources;
  Analysers analysers;
  const auto classifiers = std::make_shared<const Classifiers>(r);
  analysers.categories = [classifiers](std::string_view text, std::vector<CatRecord>* out) {
    return Classifiers::Weights(classifiers->categories, text, out);
  };
  analysers.sentiment = [classifiers](std::string_view text, std::vector<CatRecord>* out) {
    return Classifiers::Weights(classifiers->sentiment, text, out);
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
