#include "res/data.h"
#include "res/gzip.h"
#include "res/release.h"
#include "word/schema.h"

namespace lexora::word {

std::error_code InitS() {
  static res::Texts texts(res::data::Schema());
  res::Prepared prepared = res::PrepareData(texts.Get("/schemadb"));
  if (prepared.error) return prepared.error;
  Init(prepared.text);
  texts.Release();
  return {};
}

}  // namespace lexora::word
