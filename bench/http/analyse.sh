#!/usr/bin/env bash
# The analysis under load: wrk (2 threads, 64 connections) posting real Russian
# news documents of about 5 KB to /lexora/api/v1/analyse, against the service
# built in Release with all its real resources, logging every request to a file.
# Prints the start-up time, the resident size after start, the requests per
# second, the p50/p99 latency and the answers that were not 200.
#   bash bench/http/analyse.sh                 one 30 s run
#   bash bench/http/analyse.sh --minutes 10    then a run of that many minutes,
#                                              the resident size every minute
#   LEXORA_ARGS="-names schema" bash bench/http/analyse.sh   options for the service
#   LEXORA_SHARED=/path/to/shared bash bench/http/analyse.sh  the shared data folder
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes=0
if [[ "${1:-}" == "--minutes" ]]; then minutes=$2; fi
articles=${LEXORA_SHARED:-../shared}/data/topics/rt-sections/rt_sections.jsonl
[[ -f $articles ]] || { echo "no article data at $articles" >&2; exit 1; }

bash scripts/deps.sh
# LEXORA_BENCH_DIR names another build directory of the same tree (for
# example build/, which the test command builds with the benchmarks).
dir=${LEXORA_BENCH_DIR:-build-bench}
[[ -n ${LEXORA_BENCH_DIR:-} ]] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j2 --target lexora lexora_bench_hello >/dev/null

work=$(mktemp -d)
python3 bench/http/make-bodies.py "$articles" 4000 200 >"$work/bodies.jsonl"
echo "documents: 200, mean content $(python3 -c "import json,sys; l=[len(json.loads(x)['content'].encode()) for x in open(sys.argv[1])]; print(sum(l)//len(l))" "$work/bodies.jsonl") bytes"

port=$("$dir/bench/http/lexora_bench_hello" --free-port)
start=$(date +%s.%N)
"$dir/app/lexora" -host 127.0.0.1 -port "$port" -log-dir "$work" -disable-stderr-log ${LEXORA_ARGS:-} & pid=$!
trap 'kill $pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
until curl -s -o /dev/null "http://127.0.0.1:$port/ping"; do
  kill -0 $pid 2>/dev/null || { echo "service died" >&2; exit 1; }
  sleep 0.02
done
echo "start-up: $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}') s"
rss() { awk '/^VmRSS/ {printf "%.0f MB", $2 / 1024}' /proc/$pid/status; }
echo "resident after start: $(rss), peak $(awk '/^VmHWM/ {printf "%.0f MB", $2 / 1024}' /proc/$pid/status)"

load() {  # seconds
  BODIES="$work/bodies.jsonl" wrk -t2 -c64 -d"$1"s --latency -s bench/http/analyse.lua \
    "http://127.0.0.1:$port" >"$work/wrk.out"
  local rps p50 p99 bad
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
  p50=$(awk '$1 == "50%" {print $2}' "$work/wrk.out")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.out")
  bad=$(awk '/Non-2xx/ {print $NF} /Socket errors/ {print}' "$work/wrk.out")
  echo "req/s $rps  p50 $p50  p99 $p99  non-2xx/errors: ${bad:-none}  resident $(rss)"
}
BODIES="$work/bodies.jsonl" wrk -t2 -c64 -d5s -s bench/http/analyse.lua "http://127.0.0.1:$port" >/dev/null
echo "30 s run (after 5 s warm-up):"
load 30
for m in $(seq "$minutes"); do
  printf 'minute %2d: ' "$m"
  load 60
done
sleep 1
echo "access-log lines: $(cat "$work"/*.log | grep -c 'POST /lexora/api/v1/analyse ' || true)"
