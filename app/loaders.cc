#include "app/loaders.h"

namespace lexora::app {

LoaderTable DefaultLoaders() {
  // Fill a slot with its store's loader when the store lands, e.g.
  //   {"word forms", [] { return word::forms::Init(); }},
  return {{
      {"sentiment classifier", {}},
      {"document classifier", {}},
      {"general stop words", {}},
      {"sentiment stop words", {}},
      {"general sequences", {}},
      {"sentiment sequences", {}},
      {"word forms", {}},
      {"stemmer", {}},
      {"gazetteer", {}},
      {"schema", {}},
  }};
}

}  // namespace lexora::app
