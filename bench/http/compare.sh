#!/usr/bin/env bash
# Alternating analyse runs of several service binaries in one run, for
# ratios between builds: each round starts every binary in turn on the same
# two cores (SERVICE_CORES, default 0,1), warms it for 3 s and loads it for
# SECONDS_EACH s (default 8) with wrk (2 threads, 64 connections) on other
# cores (WRK_CORES, default 2,3), posting the 200 real news bodies of about
# 5 KB that analyse.sh posts. Prints per round each binary's requests per
# second, the service's CPU milliseconds per request and the ratio of its
# requests per second to the first binary's, then the median ratios.
#   bash bench/http/compare.sh [-rounds N] NAME=BINARY[:OPTIONS] ...
# for example
#   bash bench/http/compare.sh -rounds 5 before=/tmp/a/app/lexora \
#       after=build-bench/app/lexora "schema=build-bench/app/lexora:-names schema"
# A build sizes its threads by the cores it may run on; PRELOAD names a
# library to preload into every binary (one that makes an older build do the
# same, say).
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=5
if [[ "${1:-}" == "-rounds" ]]; then rounds=$2; shift 2; fi
(($# > 0)) || { sed -n '2,17p' "$0" >&2; exit 2; }
articles=${LEXORA_SHARED:-../shared}/data/topics/rt-sections/rt_sections.jsonl
[[ -f $articles ]] || { echo "no article data at $articles" >&2; exit 1; }
service_cores=${SERVICE_CORES:-0,1}
wrk_cores=${WRK_CORES:-2,3}
each=${SECONDS_EACH:-8}

work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
python3 bench/http/make-bodies.py "$articles" 4000 200 >"$work/bodies.jsonl"
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks=$(getconf CLK_TCK)
load() {  # seconds url -> wrk's output
  BODIES="$work/bodies.jsonl" taskset -c "$wrk_cores" wrk -t2 -c64 -d"$1"s \
    -s bench/http/analyse.lua "$2"
}
median() { sort -g | awk '{v[NR] = $1} END {printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A ratios
for ((round = 1; round <= rounds; round++)); do
  line="round $round:"
  first=
  for spec in "$@"; do
    name=${spec%%=*} rest=${spec#*=}
    bin=${rest%%:*} opts=
    [[ $rest == *:* ]] && opts=${rest#*:}
    port=$(free_port)
    # shellcheck disable=SC2086  # the options are words
    env ${PRELOAD:+LD_PRELOAD=$PRELOAD} taskset -c "$service_cores" "$bin" -host 127.0.0.1 \
      -port "$port" -log-dir "$work" -disable-stderr-log $opts & pid=$!
    until curl -s -o /dev/null "http://127.0.0.1:$port/ping"; do
      kill -0 $pid 2>/dev/null || { echo "$name died" >&2; exit 1; }
      sleep 0.05
    done
    load 3 "http://127.0.0.1:$port" >/dev/null
    before=$(cpu_ticks $pid)
    out=$(load "$each" "http://127.0.0.1:$port")
    after=$(cpu_ticks $pid)
    kill $pid; wait $pid 2>/dev/null || true; pid=
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    n=$(awk '/requests in/ {print $1}' <<<"$out")
    ms=$(awk -v a="$before" -v b="$after" -v n="$n" -v t="$ticks" 'BEGIN {printf "%.3f", (b - a) / t * 1000 / n}')
    [[ -n $first ]] || first=$rps
    ratio=$(awk -v a="$rps" -v b="$first" 'BEGIN {printf "%.3f", a / b}')
    ratios[$name]+="$ratio "
    if grep -q 'Non-2xx\|Socket errors' <<<"$out"; then grep 'Non-2xx\|Socket errors' <<<"$out" >&2; fi
    line+=$(printf '  %s %.0f req/s %s ms (%s)' "$name" "$rps" "$ms" "$ratio")
  done
  echo "$line"
done
printf 'median ratio to %s:' "${1%%=*}"
for spec in "$@"; do
  name=${spec%%=*}
  printf '  %s %s' "$name" "$(tr ' ' '\n' <<<"${ratios[$name]}" | grep . | median)"
done
echo
