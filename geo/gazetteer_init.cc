// The loader, apart from the store so that only callers of Init link the
// embedded text.
#include "geo/gazetteer.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::geo {

std::error_code Init(Store& out) {
  static res::Texts texts(res::data::Geo());
  if (std::error_code ec = Load(texts.Get("/geo"), out)) return ec;
  texts.Release();
  return {};
}

}  // namespace lexora::geo
