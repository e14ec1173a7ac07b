/*
 * Fills a word set from the embedded "/words/sequence" text, releasing the embedded bytes only
 * after Load has succeeded.
 */
#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::sequence {

util::Status Init() { return Init(internal::ModuleSequence()); }

util::Status Init(WordSet& out) {
  static res::Texts texts(res::data::WordSequence());
  if (util::Status st = Load(texts.Get("/words/sequence"), out); !st.ok()) return st;
  texts.Release();
  return {};
}

}  // namespace lexora::word::sequence
