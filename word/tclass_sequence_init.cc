/*
 * Fills the module's or the caller's sequence set from one embedded text.
 */
#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::tclass::sequence {

util::Status Init() { return Init(internal::ModuleTclassSequence()); }

util::Status Init(WordSet& out) {
  static res::Texts texts(res::data::TclassSequence());
  // The word:: qualifier is needed: plain sequence here would name the enclosing tclass::sequence.
  if (util::Status st = word::sequence::Load(texts.Get("/words/sequence"), out); !st.ok()) {
    return st;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::tclass::sequence
