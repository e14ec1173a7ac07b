#ifndef LEXORA_LANG_EMBEDDED_PROFILES_H_
#define LEXORA_LANG_EMBEDDED_PROFILES_H_

#include <span>

#include "res/blob.h"

namespace lexora::lang {

// The profile files of data/lang, compiled in by lexora_embed; keys are the
// file names ("ar.lng", ...).
std::span<const res::Blob> EmbeddedProfiles();

}  // namespace lexora::lang

#endif  // LEXORA_LANG_EMBEDDED_PROFILES_H_
