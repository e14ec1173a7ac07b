#ifndef LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_
#define LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_

// The loaders of the fixture resources (fixture_data.h), one per slot of the
// service's loader table and in its order: each compresses its fixture texts
// and loads them into the module-level store through the store's own gzip
// loader. Used by the fixture service and by the in-process analyse fuzz
// target.

#include <array>
#include <functional>
#include <string_view>
#include <system_error>

#include "api/status.h"
#include "classify/internal.h"
#include "classify/model.h"
#include "geo/gazetteer.h"
#include "res/gzip.h"
#include "tests/http/fixture_data.h"
#include "tests/res/gzip_fixture.h"
#include "word/internal.h"
#include "word/schema.h"

namespace lexora::geo::internal {
Store& Module();  // geo/gazetteer.cc
}  // namespace lexora::geo::internal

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

inline std::array<std::function<api::Status()>, 10> FixtureLoaders() {
  namespace internal = word::internal;
  using loaders_detail::FromCode;
  using loaders_detail::LoadModel;
  using loaders_detail::LoadStop;
  return {{
      [] { return LoadModel(kSentiment, classify::internal::ModuleTclass()); },
      [] { return LoadModel(kCategories, classify::internal::ModuleNclass()); },
      [] { return LoadStop(kStop, "", internal::ModuleStop()); },
      [] { return LoadStop(kStop, "", internal::ModuleTclassStop()); },
      [] { return FromCode(word::sequence::Load(Gzip(kSequence), internal::ModuleSequence())); },
      [] {
        return FromCode(word::sequence::Load(Gzip(kSequence), internal::ModuleTclassSequence()));
      },
      [] { return FromCode(word::forms::Load(Gzip(kForms), internal::ModuleForms())); },
      [] {
        return FromCode(word::stem::Load(Gzip(kStemFixed), Gzip(kStemSuffix),
                                         internal::ModuleFixedStems(), internal::ModuleSuffixes()));
      },
      [] { return FromCode(geo::Load(Gzip(kGazetteer), geo::internal::Module())); },
      [] {
        res::Prepared schema = res::PrepareData(Gzip(kSchema));
        if (schema.error) return FromCode(schema.error);
        word::Init(schema.text);
        return api::Status::Ok();
      },
  }};
}

}  // namespace lexora::testing::fixture

#endif  // LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_
