#include "app/loaders.h"

#include <future>
#include <memory>
#include <system_error>
#include <utility>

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

// Wraps a store loader that reports a std::error_code.
template <std::error_code (*Init)()>
api::Status Load() {
  if (std::error_code e = Init()) return api::Status::Error(e.message());
  return api::Status::Ok();
}

// A loader started before its slot is reached, on a thread of its own, so
// that it runs beside the loaders before it. Its slot waits for it and
// reports its result there, so start-up still sees the results in table
// order: a failure before the slot stops start-up as it did (the loader's
// work is then waited for and dropped with the table), and no loader after
// the slot runs before the slot's result is known. A loader run this way
// must share nothing with the loaders before its slot and never end the
// process itself.
class Early {
 public:
  explicit Early(api::Status (*init)()) : init_(init) {}

  // Starts the loader once; where no thread can be had, it runs at Wait.
  void Start() {
    if (result_.valid()) return;
    try {
      result_ = std::async(std::launch::async, init_);
    } catch (const std::system_error&) {
      result_ = std::async(std::launch::deferred, init_);
    }
  }

  // The loader's result (an exception it threw comes out here, on the
  // start-up thread). A second call loads again, as a second call of a
  // loader would.
  api::Status Wait() {
    Start();
    return result_.get();
  }

 private:
  api::Status (*init_)();
  std::future<api::Status> result_;  // its destructor waits for the thread
};

}  // namespace

// The word forms take most of start-up on their own; they load on a second
// thread from the first slot on, beside the classifiers and word lists.
LoaderTable DefaultLoaders() {
  auto forms = std::make_shared<Early>(Load<word::forms::Init>);
  return {{
      {"sentiment classifier",
       [forms] {
         forms->Start();
         return Load<classify::tclass::Init>();
       }},
      {"document classifier", Load<classify::nclass::Init>},
      {"general stop words", Load<word::stop::Init>},
      {"sentiment stop words", Load<word::tclass::stop::Init>},
      {"general sequences", Load<word::sequence::Init>},
      {"sentiment sequences", Load<word::tclass::sequence::Init>},
      {"word forms", [forms] { return forms->Wait(); }},
      {"stemmer", Load<word::stem::Init>},
      {"gazetteer", Load<geo::Init>},
      // The keywords' corpus frequencies rank what the schema finds.
      {"schema",
       [] {
         api::Status schema = Load<word::InitS>();
         return schema.ok() ? Load<word::keyword_df::Init>() : schema;
       }},
  }};
}

}  // namespace lexora::app
