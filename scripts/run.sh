#!/usr/bin/env bash
# Builds the service (optimised) and runs it in the foreground; arguments go
# to the service, for example: bash scripts/run.sh --port 8080 --log-dir /tmp
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target lexora
exec build-release/app/lexora "$@"
