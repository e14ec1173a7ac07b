// The service entry over small fixture resources instead of the embedded
// data: every slot of the loader table compresses its fixture texts and loads
// them into the module-level store through the store's own gzip loader, so a
// test knows the whole answer to a document in advance. The texts are shared
// with the test through tests/http/fixture_data.h.

#include "app/loaders.h"
#include "app/run.h"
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

namespace {

namespace fx = lexora::testing::fixture;
using lexora::api::Status;
using lexora::testing::Gzip;

Status FromCode(std::error_code e) { return e ? Status::Error(e.message()) : Status::Ok(); }

Status LoadModel(const fx::ModelTexts& t, lexora::classify::Model& out) {
  const auto categories = Gzip(t.categories), documents = Gzip(t.documents),
             phrases = Gzip(t.phrases), meta = Gzip(t.meta);
  return FromCode(lexora::classify::LoadModel(
      {.categories = categories, .documents = documents, .phrases = phrases, .meta = meta}, out));
}

Status LoadStop(std::string_view first, std::string_view second, lexora::word::WordSet& out) {
  return FromCode(lexora::word::stop::Load(Gzip(first), Gzip(second), out));
}

}  // namespace

int main(int argc, char** argv) {
  namespace internal = lexora::word::internal;
  lexora::app::LoaderTable loaders = lexora::app::DefaultLoaders();
  loaders[0].init = [] { return LoadModel(fx::kSentiment, lexora::classify::internal::ModuleTclass()); };
  loaders[1].init = [] { return LoadModel(fx::kCategories, lexora::classify::internal::ModuleNclass()); };
  loaders[2].init = [] { return LoadStop(fx::kStop, "", internal::ModuleStop()); };
  loaders[3].init = [] { return LoadStop(fx::kStop, "", internal::ModuleTclassStop()); };
  loaders[4].init = [] {
    return FromCode(lexora::word::sequence::Load(Gzip(fx::kSequence), internal::ModuleSequence()));
  };
  loaders[5].init = [] {
    return FromCode(
        lexora::word::sequence::Load(Gzip(fx::kSequence), internal::ModuleTclassSequence()));
  };
  loaders[6].init = [] {
    return FromCode(lexora::word::forms::Load(Gzip(fx::kForms), internal::ModuleForms()));
  };
  loaders[7].init = [] {
    return FromCode(lexora::word::stem::Load(Gzip(fx::kStemFixed), Gzip(fx::kStemSuffix),
                                             internal::ModuleFixedStems(),
                                             internal::ModuleSuffixes()));
  };
  loaders[8].init = [] {
    return FromCode(lexora::geo::Load(Gzip(fx::kGazetteer), lexora::geo::internal::Module()));
  };
  loaders[9].init = [] {
    lexora::res::Prepared schema = lexora::res::PrepareData(Gzip(fx::kSchema));
    if (schema.error) return FromCode(schema.error);
    lexora::word::Init(schema.text);
    return Status::Ok();
  };
  return lexora::app::Run(argc, argv, loaders);
}
