#ifndef LEXORA_WORD_INTERNAL_H_
#define LEXORA_WORD_INTERNAL_H_

// The module-level stores of word/, for the loaders only. They live in
// module.cc, apart from the loaders (*_init.cc), so that code reading the
// stores does not link the embedded texts. Written only by Init on the
// start-up thread, read by everyone afterwards.

#include "word/forms.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::word::internal {

forms::Index& ModuleForms();
stem::Store& ModuleFixedStems();
stem::Store& ModuleSuffixes();
WordSet& ModuleStop();
WordSet& ModuleSequence();
WordSet& ModuleTclassStop();
WordSet& ModuleTclassSequence();

}  // namespace lexora::word::internal

#endif  // LEXORA_WORD_INTERNAL_H_
