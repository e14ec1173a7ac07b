#!/usr/bin/env bash
# Scale-out on one machine: nginx (Debian's nginx-light) in front of two
# service instances on loopback ports, wrk posting real documents to the
# analyse route through it, and one instance stopped with SIGTERM a third of
# the way into the run. Prints, for each nginx set-up, the requests made, the
# ones that did not get a 200, wrk's socket errors, how nginx spread them over
# the instances and how many it retried on the other one.
#
#   bash bench/scaleout/run.sh [seconds] [build-dir]   (default 30 s, build-bench/ in Release)
#
# Two set-ups are run: "retry", the recommended one (proxy_next_upstream with
# non_idempotent, kept-alive upstream connections), and "default", the same
# without non_idempotent, to show what that setting is for.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
bash scripts/deps.sh
# The load balancer is needed here only; scripts/deps.sh does not install it,
# since installing nginx elsewhere may start it as a system service.
command -v nginx >/dev/null || apt-get install -y -qq --no-install-recommends nginx-light
dir=${2:-build-bench}
if [[ -z ${2:-} ]]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$dir" -j2 --target lexora lexora_bench_hello >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

node bench/batch/make-corpus.mjs 10000 > "$work/corpus.jsonl"
free_port() { "$dir/bench/http/lexora_bench_hello" --free-port; }
wait_ready() {
  for _ in $(seq 600); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "not ready: $1" >&2; return 1
}

start_instance() {  # name port -> pid in $instance_pid
  mkdir -p "$work/$1"
  "$dir/app/lexora" -host 127.0.0.1 -port "$2" -log-dir "$work/$1" -disable-stderr-log &
  instance_pid=$!
  pids+=("$instance_pid")
}

write_nginx_conf() {  # setup lb_port port_a port_b
  local next="error timeout http_502 http_503"
  [[ $1 == retry ]] && next="$next non_idempotent"
  mkdir -p "$work/nginx-$1"
  cat > "$work/nginx-$1/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx-$1/nginx.pid;
error_log $work/nginx-$1/error.log warn;
events { worker_connections 1024; }
http {
  log_format upstream '\$status \$upstream_addr \$upstream_status';
  access_log $work/nginx-$1/access.log upstream;
  client_body_temp_path $work/nginx-$1/body;
  proxy_temp_path $work/nginx-$1/proxy;
  fastcgi_temp_path $work/nginx-$1/fastcgi;
  uwsgi_temp_path $work/nginx-$1/uwsgi;
  scgi_temp_path $work/nginx-$1/scgi;

  upstream lexora {
    server 127.0.0.1:$3 max_fails=1 fail_timeout=10s;
    server 127.0.0.1:$4 max_fails=1 fail_timeout=10s;
    keepalive 32;
  }
  server {
    listen 127.0.0.1:$2;
    client_max_body_size 32m;
    location / {
      proxy_pass http://lexora;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Real-IP \$remote_addr;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
      proxy_connect_timeout 2s;
      proxy_read_timeout 60s;
      proxy_next_upstream $next;
      proxy_next_upstream_tries 2;
    }
  }
}
CONF
}

printf '%-8s %9s %9s %8s %14s %22s %8s\n' setup requests req/s non-200 socket-errors "served by A / B" retried
for setup in retry default; do
  port_a=$(free_port); start_instance "$setup-a" "$port_a"; pid_a=$instance_pid
  port_b=$(free_port); start_instance "$setup-b" "$port_b"; pid_b=$instance_pid
  lb_port=$(free_port)
  write_nginx_conf "$setup" "$lb_port" "$port_a" "$port_b"
  nginx -p "$work/nginx-$setup" -c "$work/nginx-$setup/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!; pids+=("$nginx_pid")
  wait_ready "http://127.0.0.1:$port_a/ping"
  wait_ready "http://127.0.0.1:$port_b/ping"
  wait_ready "http://127.0.0.1:$lb_port/ping"
  : > "$work/nginx-$setup/access.log"   # the readiness probes are not counted

  wrk -t2 -c16 -d"${seconds}s" -s bench/batch/post-docs.lua "http://127.0.0.1:$lb_port" \
      -- "$work/corpus.jsonl" > "$work/wrk-$setup.txt" &
  wrk_pid=$!
  sleep $((seconds / 3))
  kill -TERM "$pid_b"
  b_status=0; wait "$pid_b" || b_status=$?
  wait "$wrk_pid"
  kill -QUIT "$nginx_pid"; wait "$nginx_pid" || true
  kill -TERM "$pid_a"; wait "$pid_a" || true

  out="$work/wrk-$setup.txt"
  requests=$(sed -n 's/^requests \([0-9]*\), .*/\1/p' "$out")
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  non200=$(awk '$1 != 200' "$work/nginx-$setup/access.log" | wc -l)
  sock=$(sed -n 's/.*socket errors: \(.*\)$/\1/p' "$out" | awk '{print $2+$4+$6+$8}')
  by_a=$(awk -v a="127.0.0.1:$port_a" '$2 == a' "$work/nginx-$setup/access.log" | wc -l)
  by_b=$(awk -v b="127.0.0.1:$port_b" '$2 == b' "$work/nginx-$setup/access.log" | wc -l)
  retried=$(grep -c ', ' "$work/nginx-$setup/access.log" || true)
  printf '%-8s %9s %9s %8s %14s %22s %8s\n' "$setup" "$requests" "$rps" "$non200" "$sock" \
    "$by_a / $by_b" "$retried"
  echo "  wrk: $(grep '^requests ' "$out")"
  echo "  instance B: exit status $b_status; its stop in the log: $(cat "$work/$setup-b"/*.log \
    | sed -n 's/.*"msg":"\(terminate signal\|stop http listen\|finish\)".*/\1/p' | paste -sd, -)"
  echo "  nginx errors: $(grep -c '\[error\]' "$work/nginx-$setup/error.log" || true)" \
       "($(grep -o 'upstream [a-z ]*\|connect() failed ([0-9]*: [A-Za-z ]*)' "$work/nginx-$setup/error.log" \
           | sort | uniq -c | awk '{$1=$1; print}' | paste -sd';' -))"
  if [[ $setup == default ]]; then
    awk '$1 != 200 {print "  failed: " $0}' "$work/nginx-$setup/access.log" | sort | uniq -c | head -5
  fi
done
