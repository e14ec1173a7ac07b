#ifndef LEXORA_APP_RUN_H_
#define LEXORA_APP_RUN_H_

#include "app/loaders.h"

namespace lexora::app {

// The whole life of the service: command line, version banner, daemon mode,
// logger, start lines, resource loading in the order of `loaders`, miner and
// server, then serving until SIGINT, SIGTERM or SIGQUIT, and the end actions
// ("finish", logger closed). Returns the exit status: 0 after an orderly end
// or the banner, 2 after a command-line error, 1 when start-up fails (the
// logger cannot be built, a loader fails, the server cannot be made).
int Run(int argc, char** argv, const LoaderTable& loaders);

}  // namespace lexora::app

#endif  // LEXORA_APP_RUN_H_
