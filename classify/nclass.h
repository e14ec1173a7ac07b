#ifndef LEXORA_CLASSIFY_NCLASS_H_
#define LEXORA_CLASSIFY_NCLASS_H_

// The document-category classifier: its module-level model, loaded once at start-up from the
// embedded "/nclass/categories", "/nclass/documents", "/nclass/phrases" and
// "/nclass/meta" texts, and classifiers over it.
//
// Thread safety: Init runs once on the start-up thread before any classifier
// is made; afterwards the model is only read, and any number of classifiers
// may run at once without locks.


#include "classify/classifier.h"
#include "classify/model.h"
#include "classify/store.h"
#include "util/status.h"

namespace lexora::classify::nclass {

// Loads the four embedded texts into the module-level model and releases the
// embedded bytes. Returns the first decompression error (a broken gzip
// header), leaving the model as it was. Start-up only.
util::Status Init();
// The same into `out`.
util::Status Init(Model& out);

// The module-level model (empty before Init).
const Model& Tables();

// A classifier over the module-level model with the given lists.
Classifier NewClassifier(const Store* seq, const Store* stop);

// A classifier over the module-level model with the general stop and sequence lists (word::stop,
// word::sequence).
Classifier NewClassifier();

}  // namespace lexora::classify::nclass

#endif  // LEXORA_CLASSIFY_NCLASS_H_
