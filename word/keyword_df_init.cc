/*
 * Unpacks and parses the embedded keyword counts; a failed unpacking returns before `out` is
 * assigned or the embedded bytes are released.
 */
#include "res/data.h"
#include "res/gzip.h"
#include "res/release.h"
#include "word/keyword_df.h"

namespace lexora::word::keyword_df {

util::Status Init(Table& out) {
  static res::Texts texts(res::data::KeywordDf());
  res::Prepared prepared = res::PrepareData(texts.Get("/keywords/df"));
  if (!prepared.status.ok()) return prepared.status;
  out = Table::Parse(prepared.text);
  texts.Release();
  return {};
}

}  // namespace lexora::word::keyword_df
