#!/usr/bin/env bash
# Benchmarks Detect beside CLD2 and franc on the same inputs in one run, and
# Compare on two 50 KB texts. Needs the evaluation text of the language tools
# (bash tools/lang/build.sh) and a build with -DLEXORA_BUILD_BENCH=ON.
#   bash bench/lang/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
dir="$root/out/lang/bench"
node "$root/bench/lang/inputs.mjs" "$root/out/lang/text" "$dir"
cmake --build "$build" -j2 --target lang_bench >/dev/null
LEXORA_LANG_BENCH_DIR="$dir" "$build/bench/lang/lang_bench" --benchmark_min_time=1 \
  --benchmark_out="$dir/bench.json" --benchmark_out_format=json >/dev/null
node "$root/bench/lang/franc_bench.mjs" "$dir" "$dir/bench.json"
