#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::stop {

std::error_code Init() {
  static res::Texts texts(res::data::WordStop());
  if (std::error_code ec = Load(texts.Get("/words/stop", 0), texts.Get("/words/stop", 1),
                                internal::ModuleStop())) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::stop
