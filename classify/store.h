#ifndef LEXORA_CLASSIFY_STORE_H_
#define LEXORA_CLASSIFY_STORE_H_

#include "word/word_set.h"

namespace lexora::classify {

// A word list a classifier consults (its stop list or its sequence list):
// one operation, Check. The stop and sequence lists' Storage handles
// implement it.
using Store = word::Store;

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_STORE_H_
