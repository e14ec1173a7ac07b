/*
 * Fills the module's or the caller's sentiment stop set from two embedded texts.
 */
#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::tclass::stop {

util::Status Init() { return Init(internal::ModuleTclassStop()); }

util::Status Init(WordSet& out) {
  static res::Texts texts(res::data::TclassStop());
  // This is the general list's loader, so the built-in entries are added here too.
  if (util::Status st = word::stop::Load(texts.Get("/words/stop", 0),
                                            texts.Get("/words/stop", 1),
                                            out); !st.ok()) {
    return st;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::tclass::stop
