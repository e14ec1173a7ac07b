#include "res/data.h"
#include "res/gzip.h"
#include "res/release.h"
#include "word/schema.h"

namespace lexora::word {

namespace {

template <class Build>
std::error_code Load(Build build) {
  static res::Texts texts(res::data::Schema());
  res::Prepared prepared = res::PrepareData(texts.Get("/schemadb"));
  if (prepared.error) return prepared.error;
  build(prepared.text);
  texts.Release();
  return {};
}

}  // namespace

std::error_code InitS() {
  return Load([](std::string_view text) { Init(text); });
}

std::error_code InitS(SchemaIndex& out) {
  return Load([&out](std::string_view text) { Init(text, out); });
}

}  // namespace lexora::word
