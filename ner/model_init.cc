// The loader, apart from the model so that only callers of Init link the
// embedded text.
#include "ner/model.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::ner {

std::error_code Init(Model& out) {
  static res::Texts texts(res::data::Ner());
  if (std::error_code ec = Load(texts.Get("/ner"), out)) return ec;
  texts.Release();
  return {};
}

}  // namespace lexora::ner
