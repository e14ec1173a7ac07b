/*
 * Runs the program with its fifth loader failing and every later one replaced by an abort, which
 * exposes loading past the failure.
 */
#include <cstdlib>

#include "app/loaders.h"
#include "app/run.h"

int main(int argc, char** argv) {
  lexora::app::LoaderTable loaders = lexora::app::DefaultLoaders();
  loaders[4].init = [](auto&) { return lexora::util::Status::Error("parse data error"); };
  for (std::size_t i = 5; i < loaders.size(); ++i) {
    loaders[i] = {loaders[i].name, [](auto&) -> lexora::util::Status { std::abort(); }};
  }
  return lexora::app::Run(argc, argv, loaders);
}
