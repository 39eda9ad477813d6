#!/bin/bash
# One share of a batch conversion per Slurm array task, into one shared output
# folder; each task writes its own manifest (manifest-K-of-N.jsonl) and
# contrib/slurm/merge joins them.
#
#   qsx convert --list -0 ARCHIVE > inputs.list  # once: every task reads one list
#   sbatch --array=0-15 contrib/slurm/convert.sbatch inputs.list OUTDIR [convert options]
#   contrib/slurm/merge OUTDIR inputs.list
#
# The list is read as it was written: names each ended by a NUL (--list -0,
# which keeps a name with a line break whole), or a name a line (--list).
# Task K of an array of N (counted from its first task: --array=0-15 and
# --array=1-16 alike) takes share K of N; an array with a step (0-15:2) is
# refused, as its tasks would not cover every share. A task that is run
# again (requeued, or submitted again with the same array) continues its share
# with --resume. QSX names the qsx binary when it is not on the PATH.
#
# The task's exit status is qsx convert's, but for 1 (the share is done and
# some shows failed; the manifest says which), which completes the task: 4
# (a failure that may pass, a full disk) fails it, and the task run again
# once it has passed (scontrol requeue) goes on with --resume.
#SBATCH --job-name=qsx-convert
#SBATCH --cpus-per-task=4
#SBATCH --output=slurm-%A_%a.out
set -u
if [ $# -lt 2 ]; then
  echo "usage: sbatch --array=0-N convert.sbatch INPUTS.txt OUTDIR [qsx convert options]" >&2
  exit 2
fi
list=$1
out=$2
shift 2
: "${SLURM_ARRAY_TASK_ID:?run as an array job: sbatch --array=0-N}"
: "${SLURM_ARRAY_TASK_COUNT:?run as an array job: sbatch --array=0-N}"
first=${SLURM_ARRAY_TASK_MIN:-0}
last=${SLURM_ARRAY_TASK_MAX:-$((first + SLURM_ARRAY_TASK_COUNT - 1))}
if [ $((last - first + 1)) -ne "$SLURM_ARRAY_TASK_COUNT" ]; then
  echo "convert.sbatch: the array $first-$last has gaps: give every task from first to last" >&2
  exit 2
fi
share=$((SLURM_ARRAY_TASK_ID - first))
# A list with a NUL in it holds names each ended by one.
separated=()
if [ "$(tr -d '\000' <"$list" | wc -c)" -ne "$(wc -c <"$list")" ]; then separated=(-0); fi
"${QSX:-qsx}" convert --from "$list" "${separated[@]}" -O "$out" \
  --shard "$share/$SLURM_ARRAY_TASK_COUNT" \
  -j "${SLURM_CPUS_PER_TASK:-1}" --resume "$@"
status=$?
# 1: the share is done and some shows failed; the manifest says which. Only a
# share that could not be done fails the task.
if [ "$status" -eq 1 ]; then exit 0; fi
exit "$status"
