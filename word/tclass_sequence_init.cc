#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::tclass::sequence {

std::error_code Init() { return Init(internal::ModuleTclassSequence()); }

std::error_code Init(WordSet& out) {
  static res::Texts texts(res::data::TclassSequence());
  if (std::error_code ec = word::sequence::Load(texts.Get("/words/sequence"), out)) return ec;
  texts.Release();
  return {};
}

}  // namespace lexora::word::tclass::sequence
