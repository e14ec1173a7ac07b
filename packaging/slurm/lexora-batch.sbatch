#!/bin/bash
#SBATCH --job-name=lexora-batch
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --exclusive
#SBATCH --no-requeue
# One task of the array: lexora-batch answers shard $SLURM_ARRAY_TASK_ID of
# the corpus that DIR was split from, with every core of the node, into
# DIR/answers/<shard>.jsonl. The answers are written under a name of this job
# and renamed only when the shard is answered whole, so a task that dies
# leaves no answer file and a shard run twice leaves one.
#   sbatch --array=0-7 lexora-batch.sbatch DIR [LEXORA-BATCH]
# (lexora-array submit does this.)
set -euo pipefail
# The task's start, before anything else it does (C locale: a decimal point).
LC_ALL=C
started=$EPOCHREALTIME
dir=$1
batch=${2:-lexora-batch}
shard=${SLURM_ARRAY_TASK_ID:?not a task of a job array}

IFS=$'\t' read -r corpus _ _ < "$dir/corpus"
row=$(awk -F '\t' -v k="$shard" '$1 == k { print; exit }' "$dir/shards.tsv")
[[ -n $row ]] || { echo "shard $shard: not in $dir/shards.tsv" >&2; exit 1; }
IFS=$'\t' read -r _ first end lines <<< "$row"

answer=$(printf '%s/answers/%06d.jsonl' "$dir" "$shard")
tmp=$answer.tmp.${SLURM_JOB_ID}
workers=$((2 * ${SLURM_CPUS_ON_NODE:-$(nproc)}))
dd if="$corpus" iflag=skip_bytes,count_bytes skip="$first" count=$((end - first)) bs=1M status=none |
  "$batch" -no-progress -workers "$workers" -o "$tmp"
got=$(wc -l < "$tmp")
if ((got != lines)); then
  echo "shard $shard: $got answers for $lines lines" >&2
  exit 1
fi
sync "$tmp"
mv -f "$tmp" "$answer"
echo "shard $shard: $lines answers, $started to $EPOCHREALTIME on $(hostname -s)"
