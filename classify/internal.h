#ifndef LEXORA_CLASSIFY_INTERNAL_H_
#define LEXORA_CLASSIFY_INTERNAL_H_

// The module-level models, for the loaders only. They live in module.cc,
// apart from the loaders (*_init.cc), so that code that only classifies does
// not link the embedded texts. Written only by Init on the start-up thread.

#include "classify/model.h"

namespace lexora::classify::internal {

Model& ModuleNclass();
Model& ModuleTclass();

}  // namespace lexora::classify::internal

#endif  // LEXORA_CLASSIFY_INTERNAL_H_
