#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::stem {

std::error_code Init() { return Init(internal::ModuleFixedStems(), internal::ModuleSuffixes()); }

std::error_code Init(Store& fixed, Store& suffix) {
  static res::Texts texts(res::data::Stem());
  if (std::error_code ec = Load(texts.Get("/stem/fixed"), texts.Get("/stem/suffix"),
                                fixed, suffix)) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::stem
