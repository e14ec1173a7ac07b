#!/usr/bin/env bash
# Builds one fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz/ and runs it, then merges what it found into the saved corpus.
#   bash scripts/fuzz.sh <target> [seconds] [libFuzzer options...]
# Targets: json html tokenizer res state analyse (fuzz/<target>_fuzz.cc).
# seconds: default 600; 0 builds and minimises the saved corpus only.
#
# The run starts from the saved corpus fuzz/corpus/<target>/ and from seeds
# cut from real documents (fuzz/seeds.py); new inputs collect in
# build-fuzz/corpus/<target>/. Afterwards the saved corpus is rewritten as the
# minimal set (-merge=1) that covers what both cover, so it stays small.
# A crash leaves its input in build-fuzz/<target>-crash-*; once fixed, copy
# it to fuzz/corpus/<target>/regression-<what> so that ctest replays it (the
# minimising step keeps every regression-* file).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds] [libFuzzer options...]}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
[[ -f fuzz/${target}_fuzz.cc ]] || { echo "unknown target: $target" >&2; exit 2; }

# clang is needed here only, not by the build and tests (scripts/deps.sh).
if ! command -v clang++ >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang
fi
bash scripts/deps.sh

dir=build-fuzz
if [[ ! -f $dir/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
    -DLEXORA_BUILD_FUZZ=ON -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_BENCH=OFF
fi
cmake --build "$dir" --target "fuzz_$target" -j2
bin=$dir/fuzz/fuzz_$target

saved=fuzz/corpus/$target
work=$dir/corpus/$target
mkdir -p "$saved" "$work" "$dir/seeds"
rm -rf "$dir/seeds/$target"
python3 fuzz/seeds.py "$target" "$dir/seeds/$target"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ((seconds > 0)); then
  # Inputs up to 8 KiB: enough for every state of the readers, small enough
  # to keep the saved corpus small.
  "$bin" "$work" "$saved" "$dir/seeds/$target" -max_total_time="$seconds" -max_len=8192 \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/$target-" "$@"
fi

# Minimise: a small set of inputs that reaches every edge reached before
# (edges only, not hit counts: that keeps the saved corpus a few tens of KB).
merged=$(mktemp -d)
trap 'rm -rf "$merged"' EXIT
"$bin" -merge=1 -use_counters=0 "$merged" "$saved" "$work" "$dir/seeds/$target" 2>"$dir/$target-merge.log" || {
  tail -20 "$dir/$target-merge.log" >&2
  exit 1
}
find "$saved" -maxdepth 1 -type f ! -name 'regression-*' -delete
cp "$merged"/* "$saved"/
echo "$saved: $(ls "$saved" | wc -l) inputs, $(du -sb "$saved" | cut -f1) bytes"
