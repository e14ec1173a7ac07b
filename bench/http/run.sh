#!/usr/bin/env bash
# The HTTP benchmark: wrk (2 threads, 64 connections) against
#   - a minimal Beast "hello" server built with the same flags (the peer),
#   - the service's GET /ping,
#   - the service's GET /lexora/api/v1/version (JSON envelope, fresh id),
# the service logging every request to a file. Prints requests per second,
# p99 latency and the ratio to the peer, per round and as the median over the
# rounds (the machine's speed drifts between runs by up to half: only ratios
# within a round and medians over rounds are worth comparing).
#   bash bench/http/run.sh            (build in build-bench/, Release)
#   ROUNDS=5 SECONDS_EACH=6 (the defaults) set the rounds and their length.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/deps.sh
# LEXORA_BENCH_DIR names another build directory of the same tree (for
# example build/, which the test command builds with the benchmarks).
dir=${LEXORA_BENCH_DIR:-build-bench}
[[ -n ${LEXORA_BENCH_DIR:-} ]] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j2 --target lexora lexora_bench_hello

free_port() { "$dir/bench/http/lexora_bench_hello" --free-port; }
wait_ready() {
  for _ in $(seq 200); do curl -s -o /dev/null "$1" && return 0; sleep 0.05; done
  echo "not ready: $1" >&2; return 1
}

logs=$(mktemp -d)
hello_port=$(free_port)
"$dir/bench/http/lexora_bench_hello" "$hello_port" & hello_pid=$!
svc_port=$(free_port)
"$dir/app/lexora" -host 127.0.0.1 -port "$svc_port" -log-dir "$logs" -disable-stderr-log & svc_pid=$!
trap 'kill $hello_pid $svc_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$logs"' EXIT
wait_ready "http://127.0.0.1:$hello_port/"
wait_ready "http://127.0.0.1:$svc_port/ping"

rounds=${ROUNDS:-5}
each=${SECONDS_EACH:-6}
declare -A rps p99
declare -A all_ratio all_p99
run() {  # name url
  local out
  out=$(wrk -t2 -c64 -d"${each}s" --latency "$2")
  rps[$1]=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  # p99 in milliseconds whatever unit wrk chose
  p99[$1]=$(awk '$1 == "99%" {v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
    print (u == "us" ? v / 1000 : (u == "s" ? v * 1000 : v))}' <<<"$out")
  if grep -q 'Non-2xx\|Socket errors' <<<"$out"; then grep 'Non-2xx\|Socket errors' <<<"$out" >&2; fi
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {printf "%.2f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
# The peer is measured in every round, right before the service, so that a
# change of the machine's speed shows up between rounds rather than in a ratio.
printf '%-6s %-8s %12s %10s %8s\n' round target req/s p99_ms ratio
for ((round = 1; round <= rounds; round++)); do
  run hello "http://127.0.0.1:$hello_port/"
  run ping "http://127.0.0.1:$svc_port/ping"
  run version "http://127.0.0.1:$svc_port/lexora/api/v1/version"
  for t in hello ping version; do
    ratio=$(awk -v a="${rps[$t]}" -v b="${rps[hello]}" 'BEGIN {printf "%.2f", a / b}')
    all_ratio[$t]+="$ratio "
    all_p99[$t]+="${p99[$t]} "
    printf '%-6s %-8s %12s %10s %8s\n' "$round" "$t" "${rps[$t]}" "${p99[$t]}" "$ratio"
  done
done
for t in hello ping version; do
  printf '%-6s %-8s %12s %10s %8s\n' median "$t" - "$(median <<<"${all_p99[$t]}")" "$(median <<<"${all_ratio[$t]}")"
done
echo "access-log lines written: $(cat "$logs"/*.log | wc -l)"
