/*
 * Builds a stop set, the module's or the caller's, from two embedded texts.
 */
#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::stop {

util::Status Init() { return Init(internal::ModuleStop()); }

util::Status Init(WordSet& out) {
  // Static, so later calls reuse this object rather than construct another.
  static res::Texts texts(res::data::WordStop());
  if (util::Status st = Load(texts.Get("/words/stop", 0), texts.Get("/words/stop", 1),
                                out); !st.ok()) {
    return st;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::stop
