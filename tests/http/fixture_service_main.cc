// The service entry over small fixture resources instead of the embedded
// data: every slot of the loader table loads its fixture texts into its
// store (fixture_loaders.h), so a test knows the whole answer to
// a document in advance. The texts are shared with the test through
// tests/http/fixture_data.h.

#include "app/loaders.h"
#include "app/run.h"
#include "tests/http/fixture_loaders.h"

int main(int argc, char** argv) {
  lexora::app::LoaderTable loaders = lexora::app::DefaultLoaders();
  const auto fixture = lexora::testing::fixture::FixtureLoaders();
  for (std::size_t i = 0; i < loaders.size(); ++i) loaders[i].init = fixture[i];
  return lexora::app::Run(argc, argv, loaders);
}
