#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::tclass::stop {

std::error_code Init() {
  static res::Texts texts(res::data::TclassStop());
  if (std::error_code ec = word::stop::Load(texts.Get("/words/stop", 0),
                                            texts.Get("/words/stop", 1),
                                            internal::ModuleTclassStop())) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::tclass::stop
