/*
 * Loads the forms index from embedded data, releasing that data only after a successful load,
 * since an error returns first.
 */
#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::forms {

util::Status Init() { return Init(internal::ModuleForms()); }

util::Status Init(Index& out) {
  static res::Texts texts(res::data::Forms());
  if (util::Status st = Load(texts.Get("/formsdb"), out); !st.ok()) return st;
  texts.Release();
  return {};
}

}  // namespace lexora::word::forms
