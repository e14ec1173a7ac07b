#!/usr/bin/env bash
# Proves the metrics route with a real Prometheus: starts the service and a
# Prometheus that scrapes it every second (both on loopback, in a scratch
# directory), sends analyses for a few seconds, and reads the request rate
# back through Prometheus's HTTP API. Installs Debian's prometheus package if
# it is missing. Prints the rate; exits 0 only when Prometheus saw the
# analyses.
#   bash packaging/prometheus/check.sh            uses build/app/lexora (or builds it)
#   LEXORA=path/to/lexora bash packaging/prometheus/check.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v prometheus >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends prometheus curl >/dev/null
fi
lexora=${LEXORA:-build/app/lexora}
if [[ ! -x $lexora ]]; then
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF >/dev/null
  cmake --build build-release -j"$(nproc)" --target lexora >/dev/null
  lexora=build-release/app/lexora
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_http() {  # url, seconds
  local end=$((SECONDS + $2))
  until curl -sf -o /dev/null "$1"; do
    ((SECONDS < end)) || { echo "no answer from $1" >&2; exit 1; }
    sleep 0.1
  done
}

port=$(free_port)
"$lexora" -host 127.0.0.1 -port "$port" -disable-stderr-log & pids+=($!)
wait_http "http://127.0.0.1:$port/ping" 60

prom_port=$(free_port)
cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: lexora
    static_configs:
      - targets: ["127.0.0.1:$port"]
YAML
promtool check config "$work/prometheus.yml" >/dev/null
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
  --web.listen-address="127.0.0.1:$prom_port" >"$work/prometheus.log" 2>&1 & pids+=($!)
wait_http "http://127.0.0.1:$prom_port/-/ready" 60

# Analyses for 12 s, about 20 a second.
body='{"title":"Новости","content":"Президент России Владимир Путин провёл встречу в Москве с министрами."}'
end=$((SECONDS + 12))
sent=0
while ((SECONDS < end)); do
  curl -sf -o /dev/null -H 'Content-Type: application/json' -d "$body" \
    "http://127.0.0.1:$port/lexora/api/v1/analyse"
  sent=$((sent + 1))
  sleep 0.05
done

query='sum(rate(lexora_http_requests_total{route="/lexora/api/v1/analyse",code="200"}[10s]))'
rate=""
for _ in $(seq 50); do
  rate=$(curl -sf --get --data-urlencode "query=$query" "http://127.0.0.1:$prom_port/api/v1/query" |
    python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "")')
  [[ -n $rate ]] && break
  sleep 0.2
done
up=$(curl -sf --get --data-urlencode 'query=up{job="lexora"}' "http://127.0.0.1:$prom_port/api/v1/query" |
  python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "0")')
echo "analyses sent: $sent; Prometheus: up=$up, analyse rate ${rate:-none}/s"
python3 -c 'import sys; sys.exit(0 if sys.argv[1] == "1" and sys.argv[2] and float(sys.argv[2]) > 0 else 1)' "$up" "${rate:-}" ||
  { echo "Prometheus did not see the analyses" >&2; tail -20 "$work/prometheus.log" >&2; exit 1; }
echo "prometheus check: passed"
