#!/usr/bin/env bash
# Proves the job array on this machine, as root: installs slurm-wlm and munge
# when missing, builds lexora-batch when missing, starts a one-node cluster
# (munged, slurmctld and slurmd with a generated configuration in a scratch
# directory, on free loopback ports), then on every document of the topic data
# in ../shared/data (27,959: the RT, RIA Novosti and Lenta.ru articles in full
# and the Lenta.ru headlines, bench/batch/make-corpus.mjs all):
#   1. one lexora-batch run on the whole corpus, timed;
#   2. the array over 8 shards, timed: one `lexora-array run` splits,
#      submits, waits and joins, with the time no task ran (split,
#      submission, scheduling, joining);
#   3. the array again, one task killed with SIGKILL while it runs: the join must
#      refuse, a resubmission must take that shard alone, and the join after
#      it must equal the single run;
#   4. the single run again, timed, so the two kinds alternate.
# Every daemon is stopped by its process id at the end, on failure too. The
# last line names the documents compared and "identical" when they are; the
# status is 0 only then.
#   bash packaging/slurm/check.sh [LEXORA-BATCH]
# LEXORA_SHARED names the shared folder when it is not ../shared.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
shards_wanted=8
shared=${LEXORA_SHARED:-$root/../shared}
[[ -d $shared/data/topics ]] || { echo "no $shared/data/topics (set LEXORA_SHARED)" >&2; exit 1; }

# --- packages ---------------------------------------------------------------
need=()
command -v slurmctld >/dev/null || need+=(slurmctld)
command -v slurmd >/dev/null || need+=(slurmd)
command -v sbatch >/dev/null || need+=(slurm-client)
command -v munged >/dev/null || need+=(munge)
[[ -x /usr/bin/python3 ]] || need+=(python3)
command -v node >/dev/null || need+=(nodejs)
if ((${#need[@]})); then
  echo "installing: ${need[*]}" >&2
  # The packages' own services stay stopped: this check runs its own daemons.
  policy=
  if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy"
  fi
  export DEBIAN_FRONTEND=noninteractive
  installed=0
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}"; } >/dev/null || installed=$?
  [[ -z $policy ]] || rm -f "$policy"
  ((installed == 0)) || exit "$installed"
fi

# --- lexora-batch -----------------------------------------------------------
batch=${1:-}
if [[ -z $batch ]]; then
  if [[ -d build-release || ! -x build/batch/lexora-batch ]]; then
    bash scripts/deps.sh
    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DLEXORA_BUILD_TESTS=OFF >/dev/null
    cmake --build build-release -j"$(nproc)" --target lexora-batch >/dev/null
    batch=build-release/batch/lexora-batch
  else
    batch=build/batch/lexora-batch
  fi
fi
batch=$(realpath "$batch")
array=$root/packaging/slurm/lexora-array

# --- scratch directory and clean-up -----------------------------------------
work=$(mktemp -d /tmp/lexora-slurm.XXXXXX)
chmod 755 "$work"
pids=()
ctld_pid=
stop() {
  local status=$? pid deadline
  set +e
  trap '' INT TERM
  if [[ -n $ctld_pid ]] && kill -0 "$ctld_pid" 2>/dev/null; then
    timeout 20 scancel --full --signal=KILL --user=root >/dev/null 2>&1
    deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)) && [[ -n $(timeout 10 squeue --noheader 2>/dev/null) ]]; do sleep 0.5; done
  fi
  # Daemons in reverse order of start: slurmd, slurmctld, munged.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # Job steps outlive slurmd; they carry this run's marker in their environment.
  for env in /proc/[0-9]*/environ; do
    if grep -qzx "LEXORA_SLURM_CHECK=$work" "$env" 2>/dev/null; then
      pid=${env#/proc/}; pid=${pid%/environ}
      [[ $pid != "$$" && $pid != "$BASHPID" ]] && kill -KILL "$pid" 2>/dev/null
    fi
  done
  if ((status != 0)); then
    for log in slurmctld slurmd munged; do
      [[ -s $work/$log.log ]] && { echo "--- $log.log (end)"; tail -n 15 "$work/$log.log"; } >&2
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop EXIT
trap 'exit 1' INT TERM
export LEXORA_SLURM_CHECK=$work

free_port() {  # first port from $1 on that nothing listens on 127.0.0.1
  local p
  for ((p = $1; p < $1 + 200; p++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}

wait_for() {  # SECONDS COMMAND...: runs the command until it succeeds, while the daemons live
  local deadline=$((SECONDS + $1)) pid
  shift
  until "$@"; do
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || { echo "a daemon ended (pid $pid) before: $*" >&2; return 1; }
    done
    ((SECONDS < deadline)) || { echo "timed out: $*" >&2; return 1; }
    sleep 0.2
  done
}

# --- munged: its own key, socket and files, run as the munge user -----------
# munged wants its key and files private and its socket directory open to all.
mkdir -p "$work/munge/etc" "$work/munge/run"
dd if=/dev/urandom of="$work/munge/etc/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/etc/munge.key"
chmod 700 "$work/munge/etc"
chmod 755 "$work/munge" "$work/munge/run"
chown -R munge:munge "$work/munge"
setpriv --reuid=munge --regid=munge --init-groups -- munged --foreground \
  --socket="$work/munge/run/munge.sock" --key-file="$work/munge/etc/munge.key" \
  --pid-file="$work/munge/run/munged.pid" --seed-file="$work/munge/etc/munged.seed" \
  --log-file="$work/munge/etc/munged.log" >"$work/munged.log" 2>&1 &
pids+=($!)

# --- slurm.conf ---------------------------------------------------------------
host=$(hostname -s)
ctld_port=$(free_port 16817)
slurmd_port=$(free_port $((ctld_port + 1)))
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" <<EOF
ClusterName=lexoracheck
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/run/munge.sock
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
# A submitted job waits for the next pass of either scheduler: the main one
# takes it within about a second when submissions are not delayed
# (batch_sched_delay, 3 s by default), the backfill one passes every
# bf_interval seconds (30 by default), out of step with the main one.
SchedulerParameters=batch_sched_delay=0,bf_interval=1
$(slurmd -C | sed -n 1p) NodeAddr=127.0.0.1 State=UNKNOWN
# The node holds every task of the array at once, as that many nodes would:
# they share its cores, and no task waits for another to end.
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:$shards_wanted
EOF

wait_for 30 test -S "$work/munge/run/munge.sock"
slurmctld -D -f "$SLURM_CONF" >>"$work/slurmctld.log" 2>&1 &
ctld_pid=$!
pids+=($!)
slurmd -D -f "$SLURM_CONF" >>"$work/slurmd.log" 2>&1 &
pids+=($!)
node_idle() { [[ $(timeout 10 sinfo --noheader --format=%T 2>/dev/null) == idle ]]; }
wait_for 120 node_idle
echo "cluster: one node ($host, $(nproc) cores), slurmctld on port $ctld_port, slurmd on $slurmd_port"

# --- corpus and the single run ----------------------------------------------
node bench/batch/make-corpus.mjs all "$shared" > "$work/corpus.jsonl"
docs=$(wc -l < "$work/corpus.jsonl")
((docs >= 10000)) || { echo "only $docs documents in $shared/data/topics" >&2; exit 1; }
shard_lines=$(((docs + shards_wanted - 1) / shards_wanted))
echo "corpus: $docs documents, $(wc -c < "$work/corpus.jsonl") bytes"

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

single() {  # whole corpus in one lexora-batch run -> wall seconds
  local t0 t1
  t0=$(now)
  "$batch" -no-progress "$work/corpus.jsonl" > "$work/single.jsonl" 2> "$work/single.err"
  t1=$(now)
  secs "$t0" "$t1"
}

idle_seconds() {  # DIR FROM SPLIT-END TO: the time no task of DIR ran, whole and by part
  sed -n 's/^shard [0-9]*: [0-9]* answers, \([0-9.]*\) to \([0-9.]*\) on .*/\1 \2/p' "$1"/logs/*.out |
    sort -n | awk -v from="$2" -v split_end="$3" -v to="$4" '
      NR == 1 { first = $1; at = $1 }
      { if ($1 > at) between += $1 - at; if ($2 > at) at = $2 }
      END {
        split_s = split_end - from; start = first - split_end; end = to - at
        printf "%.2f %.2f %.2f %.2f %.2f", split_s + start + between + end, split_s, start, between, end
      }'
}

task_seconds() {  # DIR: the tasks' mean time, and the mean part of it not analysing
  awk '/^lexora-batch: [0-9]* lines/ { busy = $(NF - 3) }
       /^shard [0-9]*: [0-9]* answers, / { n++; t = $7 - $5; whole += t; rest += t - busy }
       END { printf "%.2f %.2f", whole / n, rest / n }' "$1"/logs/*.out
}

# --- 1. single run -----------------------------------------------------------
single1=$(single)
echo "single lexora-batch run: $single1 s, of which analysing $(sed -n 's/.*refused, \([0-9.]*\) s,.*/\1/p' "$work/single.err") s (the rest loads the data)"

# --- 2. clean array run ------------------------------------------------------
# One command splits, submits, waits and joins; the split ends when it writes
# the shard directory's `corpus` file, last.
t0=$(now)
"$array" run "$work/clean" "$work/clean.jsonl" --corpus "$work/corpus.jsonl" --lines "$shard_lines" \
  --batch "$batch" >/dev/null
t2=$(now)
t1=$(stat -c %.9Y "$work/clean/corpus")
shards=$(wc -l < "$work/clean/shards.tsv")
read -r idle split_s start_s between_s end_s <<< "$(idle_seconds "$work/clean" "$t0" "$t1" "$t2")"
cmp -s "$work/clean.jsonl" "$work/single.jsonl" || { echo "the array's answers differ from the single run's" >&2; exit 1; }
echo "array of $shards shards of $shard_lines lines: $(secs "$t0" "$t2") s from split to joined output; no task running for $idle s of it (split $split_s s, submission to the first task $start_s s, between tasks $between_s s, last task to joined output $end_s s)"
read -r task_s task_rest <<< "$(task_seconds "$work/clean")"
echo "each task: $task_s s on average, of which $task_rest s not analysing (loading the data, reading the shard, checking the answers); the $shards tasks share the node"

# --- 3. array with a task killed midway, then resubmitted ----------------------
"$array" split "$work/corpus.jsonl" "$work/killed" --lines "$shard_lines" >/dev/null
job=$("$array" submit "$work/killed" --batch "$batch" | sed -n 's/.*: job \([0-9]*\),.*/\1/p')
victim=3
shopt -s nullglob
running=()
for _ in $(seq 6000); do
  # the task runs once its temporary answer file exists
  running=("$work/killed/answers/$(printf %06d $victim).jsonl.tmp."*)
  ((${#running[@]})) && break
  sleep 0.05
done
((${#running[@]})) || { echo "task $victim did not start" >&2; exit 1; }
scancel --full --signal=KILL "${job}_$victim"
"$array" wait "$work/killed" --timeout 900
echo "task $victim killed while running (its temporary file held $(wc -l < "${running[0]}") of $shard_lines answers); $("$array" status "$work/killed" || true)"
if "$array" join "$work/killed" "$work/killed.jsonl" 2>/dev/null; then
  echo "join accepted a corpus with a shard unanswered" >&2; exit 1
fi
[[ ! -e $work/killed.jsonl ]] || { echo "a refused join left an output" >&2; exit 1; }
resubmitted=$("$array" submit "$work/killed" --batch "$batch")
[[ $resubmitted == *", shards $victim" ]] || { echo "resubmitted other than shard $victim: $resubmitted" >&2; exit 1; }
"$array" wait "$work/killed" --timeout 900
"$array" join "$work/killed" "$work/killed.jsonl" >/dev/null

# --- 4. single run again -------------------------------------------------------
single2=$(single)
echo "single lexora-batch run again: $single2 s"

awk -v docs="$docs" -v s1="$single1" -v s2="$single2" -v whole="$(secs "$t0" "$t2")" -v idle="$idle" 'BEGIN {
  s = (s1 + s2) / 2
  printf "documents per second: single run %.0f, array on one node %.0f (%.2f of the single run)\n", docs / s, docs / whole, s / whole
  printf "overhead of the array (time with no task running): %.2f s, %.1f%% of a single run\n", idle, 100 * idle / s
}'

n=$(wc -l < "$work/single.jsonl")
if cmp -s "$work/killed.jsonl" "$work/single.jsonl" && [[ $n == "$docs" ]]; then
  echo "$n documents compared: identical"
else
  echo "$n documents compared: DIFFERENT"
  exit 1
fi
