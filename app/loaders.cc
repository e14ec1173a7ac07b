#include "app/loaders.h"

#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "classify/nclass.h"
#include "classify/tclass.h"
#include "geo/gazetteer.h"
#include "word/forms.h"
#include "word/keyword_df.h"
#include "word/schema.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::app {

namespace {

api::Status FromCode(std::error_code e) {
  return e ? api::Status::Error(e.message()) : api::Status::Ok();
}

}  // namespace

// The word forms take most of start-up on their own, so they load early,
// beside the classifiers and word lists.
LoaderTable DefaultLoaders() {
  using R = miner::Resources;
  return {
      {"sentiment classifier", [](R& r) { return FromCode(classify::tclass::Init(r.tclass)); }},
      {"document classifier", [](R& r) { return FromCode(classify::nclass::Init(r.nclass)); }},
      {"general stop words", [](R& r) { return FromCode(word::stop::Init(r.stop)); }},
      {"sentiment stop words",
       [](R& r) { return FromCode(word::tclass::stop::Init(r.tclass_stop)); }},
      {"general sequences", [](R& r) { return FromCode(word::sequence::Init(r.sequence)); }},
      {"sentiment sequences",
       [](R& r) { return FromCode(word::tclass::sequence::Init(r.tclass_sequence)); }},
      {"word forms", [](R& r) { return FromCode(word::forms::Init(r.forms)); }, true},
      {"stemmer", [](R& r) { return FromCode(word::stem::Init(r.fixed_stems, r.suffixes)); }},
      {"gazetteer", [](R& r) { return FromCode(geo::Init(r.gazetteer)); }},
      {"schema", [](R& r) { return FromCode(word::InitS(r.schema)); }},
      {"keyword frequencies", [](R& r) { return FromCode(word::keyword_df::Init(r.keyword_df)); }},
  };
}

api::Status LoadResources(const LoaderTable& loaders, miner::Resources* out) {
  // Each early loader's result; a future's destructor waits for its thread.
  std::vector<std::future<api::Status>> early(loaders.size());
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    if (!loaders[i].early) continue;
    const auto run = [&init = loaders[i].init, out] { return init(*out); };
    try {
      early[i] = std::async(std::launch::async, run);
    } catch (const std::system_error&) {
      early[i] = std::async(std::launch::deferred, run);  // no thread: run at its place
    }
  }
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    api::Status st = early[i].valid() ? early[i].get() : loaders[i].init(*out);
    if (!st.ok()) return api::Status::Error(std::string(loaders[i].name) + ": " + st.message());
  }
  return api::Status::Ok();
}

}  // namespace lexora::app
