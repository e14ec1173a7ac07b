/*
 * Unpacks the embedded schema text and passes it to the matching Init overload.
 */
#include "res/data.h"
#include "res/gzip.h"
#include "res/release.h"
#include "word/schema.h"

namespace lexora::word {

namespace {

template <class Build>
util::Status Load(Build build) {
  static res::Texts texts(res::data::Schema());
  res::Prepared prepared = res::PrepareData(texts.Get("/schemadb"));
  if (!prepared.status.ok()) return prepared.status;
  build(prepared.text);
  // Freeze has copied keys and entries into the index's arena, so no view there points at the
  // released bytes.
  texts.Release();
  return {};
}

}  // namespace

util::Status InitS() {
  return Load([](std::string_view text) { Init(text); });
}

util::Status InitS(SchemaIndex& out) {
  return Load([&out](std::string_view text) { Init(text, out); });
}

}  // namespace lexora::word
