#!/usr/bin/env bash
# Rewrites the example answers of README.md and docs/openapi.yaml with what
# the service built from this tree answers (tests/openapi/examples.mjs says
# which examples). The test suite checks them (ctest -R docs_examples).
#   bash scripts/examples.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DLEXORA_BUILD_BENCH=ON
fi
cmake --build build --target lexora -j"$(nproc)"
bash tests/openapi/npm-ci.sh tests/openapi
node tests/openapi/examples.mjs build/app/lexora
