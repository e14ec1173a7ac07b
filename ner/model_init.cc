// The loader, apart from the model so that only callers of Init link the
// embedded text.
#include "ner/model.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::ner {

util::Status Init(Model& out) {
  static res::Texts texts(res::data::Ner());
  if (util::Status st = Load(texts.Get("/ner"), out); !st.ok()) return st;
  texts.Release();
  return {};
}

}  // namespace lexora::ner
