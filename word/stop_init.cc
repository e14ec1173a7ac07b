#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::stop {

std::error_code Init() { return Init(internal::ModuleStop()); }

std::error_code Init(WordSet& out) {
  static res::Texts texts(res::data::WordStop());
  if (std::error_code ec = Load(texts.Get("/words/stop", 0), texts.Get("/words/stop", 1),
                                out)) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::stop
