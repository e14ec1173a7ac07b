/*
 * Builds the start-up table of resource loaders and runs it. Each entry fills its own members of
 * one shared Resources object. The runner passes over the table twice: first to launch the early
 * entries, then to run the rest on the calling thread and collect every result in table order
 * until one fails.
 */
#include "app/loaders.h"

#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "classify/lexicon.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "geo/gazetteer.h"
#include "ner/model.h"
#include "word/forms.h"
#include "word/keyword_df.h"
#include "word/schema.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::app {

// The word forms take most of start-up on their own, so they load early,
// beside the classifiers and word lists.
LoaderTable DefaultLoaders() {
  using R = miner::Resources;
  // The initialisers follow Loader's field order, so the trailing true on "word forms" sets early;
  // the others keep false.
  return {
      {"sentiment classifier", [](R& r) { return classify::tclass::Init(r.tclass); }},
      {"document classifier", [](R& r) { return classify::nclass::Init(r.nclass); }},
      {"general stop words", [](R& r) { return word::stop::Init(r.stop); }},
      {"sentiment stop words",
       [](R& r) { return word::tclass::stop::Init(r.tclass_stop); }},
      {"general sequences", [](R& r) { return word::sequence::Init(r.sequence); }},
      {"sentiment sequences",
       [](R& r) { return word::tclass::sequence::Init(r.tclass_sequence); }},
      {"word forms", [](R& r) { return word::forms::Init(r.forms); }, true},
      {"stemmer", [](R& r) { return word::stem::Init(r.fixed_stems, r.suffixes); }},
      {"gazetteer", [](R& r) { return geo::Init(r.gazetteer); }},
      {"name tagger", [](R& r) { return ner::Init(r.names); }},
      {"schema", [](R& r) { return word::InitS(r.schema); }},
      {"frequent tokens", [](R& r) { return classify::LoadTokens(r.classify_tokens); }},
      {"keyword frequencies", [](R& r) { return word::keyword_df::Init(r.keyword_df); }},
  };
}

util::Status LoadResources(const LoaderTable& loaders, miner::Resources* out) {
  // Each early loader's result; a future's destructor waits for its thread.
  std::vector<std::future<util::Status>> early(loaders.size());
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    if (!loaders[i].early) continue;
    // Holds a reference into the table and the raw out pointer, so both must outlive the task.
    const auto run = [&init = loaders[i].init, out] { return init(*out); };
    try {
      early[i] = std::async(std::launch::async, run);
    } catch (const std::system_error&) {
      early[i] = std::async(std::launch::deferred, run);  // no thread: run at its place
    }
  }
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    // Only early entries have a valid future. A deferred one runs inside get(), on this thread.
    util::Status st = early[i].valid() ? early[i].get() : loaders[i].init(*out);
    // If "general sequences" (index 4) fails, its error is returned even when "word forms" (index
    // 6) has already failed on its thread. Whatever earlier loaders stored stays in *out.
    if (!st.ok()) return util::Status::Error(std::string(loaders[i].name) + ": " + st.message());
  }
  return util::Status::Ok();
}

}  // namespace lexora::app
