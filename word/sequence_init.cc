#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::sequence {

std::error_code Init() { return Init(internal::ModuleSequence()); }

std::error_code Init(WordSet& out) {
  static res::Texts texts(res::data::WordSequence());
  if (std::error_code ec = Load(texts.Get("/words/sequence"), out)) return ec;
  texts.Release();
  return {};
}

}  // namespace lexora::word::sequence
