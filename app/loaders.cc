#include "app/loaders.h"

#include <system_error>

#include "classify/nclass.h"
#include "classify/tclass.h"
#include "geo/gazetteer.h"
#include "word/forms.h"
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

}  // namespace

LoaderTable DefaultLoaders() {
  return {{
      {"sentiment classifier", Load<classify::tclass::Init>},
      {"document classifier", Load<classify::nclass::Init>},
      {"general stop words", Load<word::stop::Init>},
      {"sentiment stop words", Load<word::tclass::stop::Init>},
      {"general sequences", Load<word::sequence::Init>},
      {"sentiment sequences", Load<word::tclass::sequence::Init>},
      {"word forms", Load<word::forms::Init>},
      {"stemmer", Load<word::stem::Init>},
      {"gazetteer", Load<geo::Init>},
      {"schema", Load<word::InitS>},
  }};
}

}  // namespace lexora::app
