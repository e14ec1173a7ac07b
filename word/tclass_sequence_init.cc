#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::tclass::sequence {

std::error_code Init() {
  static res::Texts texts(res::data::TclassSequence());
  if (std::error_code ec = word::sequence::Load(texts.Get("/words/sequence"),
                                                internal::ModuleTclassSequence())) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::tclass::sequence
