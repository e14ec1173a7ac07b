/*
 * Fills two stores, the module's own or the caller's, from two embedded texts.
 */
#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::stem {

util::Status Init() { return Init(internal::ModuleFixedStems(), internal::ModuleSuffixes()); }

util::Status Init(Store& fixed, Store& suffix) {
  static res::Texts texts(res::data::Stem());
  if (util::Status st = Load(texts.Get("/stem/fixed"), texts.Get("/stem/suffix"),
                                fixed, suffix); !st.ok()) {
    return st;
  }
  // Reached only after a successful load; an error returns earlier.
  texts.Release();
  return {};
}

}  // namespace lexora::word::stem
