#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::stem {

std::error_code Init() {
  static res::Texts texts(res::data::Stem());
  if (std::error_code ec = Load(texts.Get("/stem/fixed"), texts.Get("/stem/suffix"),
                                internal::ModuleFixedStems(), internal::ModuleSuffixes())) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::stem
