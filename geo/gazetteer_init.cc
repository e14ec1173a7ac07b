// The loader, apart from the store so that only callers of Init link the
// embedded text.
#include "geo/gazetteer.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::geo {

util::Status Init(Store& out) {
  static res::Texts texts(res::data::Geo());
  if (util::Status st = Load(texts.Get("/geo"), out); !st.ok()) return st;
  texts.Release();
  return {};
}

}  // namespace lexora::geo
