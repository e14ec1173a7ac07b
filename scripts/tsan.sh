#!/usr/bin/env bash
# Builds the concurrency tests under ThreadSanitizer in build-tsan/ and runs
# them: the classifiers, word stores and miner shared by many threads, the
# logger, the id generator, and the server tests that serve many connections
# at once (they start a service binary, built with TSan too).
#   bash scripts/tsan.sh
# Every TSan report, from a test or from a service it started, lands in
# build-tsan/tsan-reports/; the run fails when any test fails or any report
# was written.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

dir=build-tsan
jobs=$(nproc)
# The test programs, by their directory under tests/, and the service the
# server tests start. The server tests are those that run the entry with the
# small fixture resources (the same server, connections, logger and miner):
# under ThreadSanitizer the real entry takes minutes to load every resource on
# a busy machine, longer than the tests wait for it to come up.
tests=(classify/classify_concurrent_test classify/classify_vocabulary_test
       word/word_concurrency_test api/api_uuid_test
       log/log_logger_test miner/miner_miner_test miner/miner_comparator_test
       miner/miner_collector_test miner/miner_state_test http/http_router_test
       http/http_analyse_fixture_test http/http_robust_test http/http_tls_test)
targets=(lexora_fixture_service)
for t in "${tests[@]}"; do targets+=("${t#*/}"); done

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
  -DLEXORA_TSAN=ON -DLEXORA_BUILD_BENCH=OFF
cmake --build "$dir" -j"$jobs" --target "${targets[@]}"

reports=$PWD/$dir/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
# halt_on_error: a race ends the process at once, so the test that caused it
# fails too; second_deadlock_stack: both stacks of a lock-order report.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/report"
status=0
failed=()
for t in "${tests[@]}"; do
  echo "== $t"
  # From the source root, as ctest runs them (the tests find data from there).
  if ! "$dir/tests/$t" --gtest_brief=1; then
    failed+=("$t")
    status=1
  fi
done
if compgen -G "$reports/report*" >/dev/null; then
  echo "ThreadSanitizer reports:" >&2
  cat "$reports"/report* >&2
  status=1
fi
if ((${#failed[@]})); then echo "failed: ${failed[*]}" >&2; fi
((status == 0)) && echo "ThreadSanitizer: clean"
exit $status
