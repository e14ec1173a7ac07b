#!/usr/bin/env bash
# Documents per second of lexora-batch on 10,000 real documents (RT articles
# and Lenta.ru headlines from ../shared/data, see make-corpus.mjs), against
# the service on the same corpus, in the same run:
#   - lexora-batch with one worker per core, then twice as many (its default);
#   - the service, posted every document over kept-alive connections with as
#     many requests in flight as the batch tool has workers (post-corpus.mjs);
#     its answers must equal the batch tool's byte for byte (the requests name
#     their ids);
#   - the service under wrk (post-docs.lua) for 20 s, 16 connections.
# Two rounds. The tool's own figure excludes its resource loading; the wall
# time of the whole run is shown beside it.
#   bash bench/batch/run.sh [build-dir]      (default: build-bench/, Release)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/deps.sh
dir=${1:-build-bench}
if [[ -z ${1:-} ]]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$dir" -j2 --target lexora lexora-batch lexora_bench_hello >/dev/null

work=$(mktemp -d)
svc_pid=
trap '[[ -n $svc_pid ]] && kill $svc_pid 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
node bench/batch/make-corpus.mjs 10000 > "$work/corpus.jsonl"
echo "corpus: $(wc -l < "$work/corpus.jsonl") documents, $(wc -c < "$work/corpus.jsonl") bytes"
cores=$(nproc)

port=$("$dir/bench/http/lexora_bench_hello" --free-port)
"$dir/app/lexora" -host 127.0.0.1 -port "$port" -disable-stderr-log & svc_pid=$!
for _ in $(seq 600); do curl -s -o /dev/null "http://127.0.0.1:$port/ping" && break; sleep 0.1; done

batch() {  # workers -> prints the tool's docs/s and the wall time
  local start end
  start=$(date +%s.%N)
  "$dir/batch/lexora-batch" -no-progress -workers "$1" "$work/corpus.jsonl" \
    > "$work/batch.jsonl" 2> "$work/batch.err"
  end=$(date +%s.%N)
  printf '%-28s %10s docs/s   (wall %.1f s with loading)\n' "lexora-batch -workers $1" \
    "$(sed -n 's/.* \([0-9]*\) docs\/s$/\1/p' "$work/batch.err")" "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')"
}
for round in 1 2; do
  echo "round $round"
  batch "$cores"
  batch $((2 * cores))
  node bench/batch/post-corpus.mjs "http://127.0.0.1:$port" "$work/corpus.jsonl" $((2 * cores)) \
    > "$work/service.jsonl" 2> "$work/service.err"
  printf '%-28s %10s docs/s\n' "service, $((2 * cores)) in flight" \
    "$(sed -n 's/.*: \([0-9]*\) docs\/s$/\1/p' "$work/service.err")"
  if cmp -s "$work/service.jsonl" "$work/batch.jsonl"; then
    echo "  answers of the service and the batch tool: identical"
  else
    echo "  answers of the service and the batch tool DIFFER:"; cmp "$work/service.jsonl" "$work/batch.jsonl" || true
  fi
  wrk_out=$(wrk -t2 -c16 -d20s -s bench/batch/post-docs.lua "http://127.0.0.1:$port" -- "$work/corpus.jsonl")
  printf '%-28s %10s docs/s\n' "service under wrk, 16 conns" "$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' <<<"$wrk_out")"
  echo "  $(grep '^requests ' <<<"$wrk_out")"
done
