/*
 * Keeps one model per classifier in a function-local static, created empty on first use. The Init
 * functions fill it through the mutable reference, while other callers read it through the const
 * Tables.
 */
#include "classify/internal.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "word/word_set.h"

namespace lexora::classify {
namespace internal {

Model& ModuleNclass() {
  static Model model;
  return model;
}

Model& ModuleTclass() {
  static Model model;
  return model;
}

}  // namespace internal

namespace nclass {

const Model& Tables() { return internal::ModuleNclass(); }

Classifier NewClassifier(const Store* seq, const Store* stop) {
  return Classifier(Tables(), seq, stop);
}

Classifier NewClassifier() {
  // Static because the classifier is given their addresses, and plain locals would be gone once it
  // is returned.
  static const word::sequence::Storage kSequence;
  static const word::stop::Storage kStop;
  return NewClassifier(&kSequence, &kStop);
}

}  // namespace nclass

namespace tclass {

const Model& Tables() { return internal::ModuleTclass(); }

Classifier NewClassifier(const Store* seq, const Store* stop) {
  return Classifier(Tables(), seq, stop);
}

Classifier NewClassifier() {
  // Separate list types from those nclass uses, static so that their addresses outlast the call.
  static const word::tclass::sequence::Storage kSequence;
  static const word::tclass::stop::Storage kStop;
  return NewClassifier(&kSequence, &kStop);
}

}  // namespace tclass
}  // namespace lexora::classify
