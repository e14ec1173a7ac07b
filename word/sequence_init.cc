#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::sequence {

std::error_code Init() {
  static res::Texts texts(res::data::WordSequence());
  if (std::error_code ec = Load(texts.Get("/words/sequence"), internal::ModuleSequence())) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::word::sequence
