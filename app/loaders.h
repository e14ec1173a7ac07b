#ifndef LEXORA_APP_LOADERS_H_
#define LEXORA_APP_LOADERS_H_

#include <vector>
#include <functional>
#include <string_view>

#include "miner/resources.h"
#include "util/status.h"

namespace lexora::app {

// One store's loader: fills its part of the resources.
struct Loader {
  std::string_view name;
  std::function<util::Status(miner::Resources&)> init;
  // Started on a thread of its own before the first loader; its result is
  // still taken at its place in the order. It must share nothing with the
  // loaders before it.
  bool early = false;
};

using LoaderTable = std::vector<Loader>;

// The loaders of the embedded resources, in the fixed order of start-up.
LoaderTable DefaultLoaders();

// Runs the loaders in table order into `out`. The first failure stops it
// ("<name>: <error>"); no loader after it runs (an early one is waited for).
util::Status LoadResources(const LoaderTable& loaders, miner::Resources* out);

}  // namespace lexora::app

#endif  // LEXORA_APP_LOADERS_H_
