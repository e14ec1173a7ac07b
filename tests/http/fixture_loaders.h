#ifndef LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_
#define LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_

// The loaders of the fixture resources (fixture_data.h), one per slot of the
// service's loader table and in its order: each compresses its fixture texts
// and loads them into its store through the store's own gzip loader. Used by
// the fixture service and by the in-process analyse fuzz target.

#include <vector>
#include <functional>
#include <string_view>
#include <system_error>

#include "api/status.h"
#include "miner/resources.h"
#include "res/gzip.h"
#include "tests/http/fixture_data.h"
#include "tests/res/gzip_fixture.h"

namespace lexora::testing::fixture {

namespace loaders_detail {

inline api::Status FromCode(std::error_code e) {
  return e ? api::Status::Error(e.message()) : api::Status::Ok();
}

inline api::Status LoadModel(const ModelTexts& t, classify::Model& out) {
  const auto categories = Gzip(t.categories), documents = Gzip(t.documents),
             phrases = Gzip(t.phrases), meta = Gzip(t.meta);
  return FromCode(classify::LoadModel(
      {.categories = categories, .documents = documents, .phrases = phrases, .meta = meta}, out));
}

inline api::Status LoadStop(std::string_view first, std::string_view second, word::WordSet& out) {
  return FromCode(word::stop::Load(Gzip(first), Gzip(second), out));
}

}  // namespace loaders_detail

inline std::vector<std::function<api::Status(miner::Resources&)>> FixtureLoaders() {
  using loaders_detail::FromCode;
  using loaders_detail::LoadModel;
  using loaders_detail::LoadStop;
  using R = miner::Resources;
  return {
      [](R& r) { return LoadModel(kSentiment, r.tclass); },
      [](R& r) { return LoadModel(kCategories, r.nclass); },
      [](R& r) { return LoadStop(kStop, "", r.stop); },
      [](R& r) { return LoadStop(kStop, "", r.tclass_stop); },
      [](R& r) { return FromCode(word::sequence::Load(Gzip(kSequence), r.sequence)); },
      [](R& r) { return FromCode(word::sequence::Load(Gzip(kSequence), r.tclass_sequence)); },
      [](R& r) { return FromCode(word::forms::Load(Gzip(kForms), r.forms)); },
      [](R& r) {
        return FromCode(
            word::stem::Load(Gzip(kStemFixed), Gzip(kStemSuffix), r.fixed_stems, r.suffixes));
      },
      [](R& r) { return FromCode(geo::Load(Gzip(kGazetteer), r.gazetteer)); },
      [](R& r) {
        res::Prepared schema = res::PrepareData(Gzip(kSchema));
        if (schema.error) return FromCode(schema.error);
        word::Init(schema.text, r.schema);
        return api::Status::Ok();
      },
      // No corpus frequencies: keyword ties stay in text order.
      [](R&) { return api::Status::Ok(); },
  };
}

}  // namespace lexora::testing::fixture

#endif  // LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_
