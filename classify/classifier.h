#ifndef LEXORA_CLASSIFY_CLASSIFIER_H_
#define LEXORA_CLASSIFY_CLASSIFIER_H_

#include <string>
#include <string_view>

#include "classify/lexicon.h"
#include "classify/model.h"
#include "classify/score.h"
#include "classify/store.h"
#include "text/reader.h"
#include "util/status.h"
#include "word/stem.h"

namespace lexora::classify {

// What Classify gives: the weights, or why the text could not be read.
struct [[nodiscard]] ClassifyResult {
  Weights weights;  // empty on failure, and for a text with no known token
  util::Status status;
};

struct [[nodiscard]] WordMapResult {
  TokenSet tokens;
  util::Status status;
};

// Scores a text against one model with one pair of word lists. Holds only
// references: cheap to create, one per classification (nclass::NewClassifier
// and tclass::NewClassifier make them). The model, the lists and the
// stemmer's tables must outlive it. Any number of classifiers may run at once
// over one model.
class Classifier {
 public:
  Classifier(const Model& model, const Store* seq, const Store* stop)
      : Classifier(model, seq, stop, word::stem::NewProcessor()) {}
  // A lexicon, when given, must be built with the same stemmer, and its
  // view `view` with the same model and lists; it changes no answer, only
  // how fast it comes.
  Classifier(const Model& model, const Store* seq, const Store* stop,
             const word::stem::Processor& lr, const Lexicon* lexicon = nullptr,
             std::size_t view = 0)
      : model_(&model), seq_(seq), stop_(stop), lr_(lr), lexicon_(lexicon), view_(view) {}

  // The weight of each category the text touches: Score of wordMap, the
  // tokens taken in the order of their first occurrence (ScorePhrases), so a
  // given text always gives the same bits. Fails only when the fetcher cannot
  // be made (no reader, no list, a broken gzip header); its error is passed
  // on unchanged and there are no weights.
  ClassifyResult Classify(std::string_view text) const;
  ClassifyResult Classify(text::Reader* reader) const;

  // The distinct classifier tokens of the text that the stop list does not
  // accept.
  WordMapResult wordMap(std::string_view text) const;
  WordMapResult wordMap(text::Reader* reader) const;

  // The category prior of the model (see classify::pCategory).
  double pCategory() const { return classify::pCategory(*model_); }

 private:
  template <typename Input>
  WordMapResult Collect(Input input) const;
  template <typename Input>
  ClassifyResult Run(Input input) const;

  const Model* model_;
  const Store* seq_;
  const Store* stop_;
  word::stem::Processor lr_;
  const Lexicon* lexicon_;
  std::size_t view_;
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_CLASSIFIER_H_
