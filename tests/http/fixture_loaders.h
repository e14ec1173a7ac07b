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

#include "miner/resources.h"
#include "res/gzip.h"
#include "tests/http/fixture_data.h"
#include "tests/res/gzip_fixture.h"
#include "util/status.h"

namespace lexora::testing::fixture {

namespace loaders_detail {

inline util::Status LoadModel(const ModelTexts& t, classify::Model& out) {
  const auto categories = Gzip(t.categories), documents = Gzip(t.documents),
             phrases = Gzip(t.phrases), meta = Gzip(t.meta);
  return classify::LoadModel(
      {.categories = categories, .documents = documents, .phrases = phrases, .meta = meta}, out);
}

inline util::Status LoadStop(std::string_view first, std::string_view second, word::WordSet& out) {
  return word::stop::Load(Gzip(first), Gzip(second), out);
}

}  // namespace loaders_detail

inline std::vector<std::function<util::Status(miner::Resources&)>> FixtureLoaders() {
  using loaders_detail::LoadModel;
  using loaders_detail::LoadStop;
  using R = miner::Resources;
  return {
      [](R& r) { return LoadModel(kSentiment, r.tclass); },
      [](R& r) { return LoadModel(kCategories, r.nclass); },
      [](R& r) { return LoadStop(kStop, "", r.stop); },
      [](R& r) { return LoadStop(kStop, "", r.tclass_stop); },
      [](R& r) { return word::sequence::Load(Gzip(kSequence), r.sequence); },
      [](R& r) { return word::sequence::Load(Gzip(kSequence), r.tclass_sequence); },
      [](R& r) { return word::forms::Load(Gzip(kForms), r.forms); },
      [](R& r) {
        return word::stem::Load(Gzip(kStemFixed), Gzip(kStemSuffix), r.fixed_stems, r.suffixes);
      },
      [](R& r) { return geo::Load(Gzip(kGazetteer), r.gazetteer); },
      // No tagger model: the answer is the fixture schema's alone.
      [](R&) { return util::Status::Ok(); },
      [](R& r) {
        res::Prepared schema = res::PrepareData(Gzip(kSchema));
        if (!schema.status.ok()) return schema.status;
        word::Init(schema.text, r.schema);
        return util::Status::Ok();
      },
      // No frequent tokens: the classifiers work out every token per text.
      [](R&) { return util::Status::Ok(); },
      // No corpus frequencies: keyword ties stay in text order.
      [](R&) { return util::Status::Ok(); },
  };
}

}  // namespace lexora::testing::fixture

#endif  // LEXORA_TESTS_HTTP_FIXTURE_LOADERS_H_
