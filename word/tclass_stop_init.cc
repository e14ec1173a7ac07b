#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::tclass::stop {

std::error_code Init() { return Init(internal::ModuleTclassStop()); }

std::error_code Init(WordSet& out) {
  static res::Texts texts(res::data::TclassStop());
  if (std::error_code ec = word::stop::Load(texts.Get("/words/stop", 0),
                                            texts.Get("/words/stop", 1),
                                            out)) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::tclass::stop
