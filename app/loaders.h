#ifndef LEXORA_APP_LOADERS_H_
#define LEXORA_APP_LOADERS_H_

#include <array>
#include <functional>
#include <string_view>

#include "api/status.h"

namespace lexora::app {

// One resource store's loader. An empty `init` succeeds (its store has not
// landed yet).
struct Loader {
  std::string_view name;
  std::function<api::Status()> init;
};

// The loaders in the fixed order of start-up; the first failure stops it.
using LoaderTable = std::array<Loader, 10>;

// The real table: each slot is filled with its store's loader.
LoaderTable DefaultLoaders();

}  // namespace lexora::app

#endif  // LEXORA_APP_LOADERS_H_
