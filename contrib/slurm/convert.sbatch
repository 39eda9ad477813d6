#!/bin/bash
# One share of a batch conversion per Slurm array task, into one shared output
# folder; each task writes its own manifest (manifest-K-of-N.jsonl) and
# contrib/slurm/merge joins them.
#
#   qsx convert --list ARCHIVE > inputs.txt      # once: every task reads one list
#   sbatch --array=0-15 contrib/slurm/convert.sbatch inputs.txt OUTDIR [convert options]
#   contrib/slurm/merge OUTDIR inputs.txt
#
# The array must be 0 to N-1 (task K takes share K of N). A task that is run
# again (requeued, or submitted again with the same array) continues its share
# with --resume. QSX names the qsx binary when it is not on the PATH.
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
"${QSX:-qsx}" convert --from "$list" -O "$out" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  -j "${SLURM_CPUS_PER_TASK:-1}" --resume "$@"
status=$?
# 1: the share is done and some shows failed; the manifest says which. Only a
# share that could not be done fails the task.
if [ "$status" -eq 1 ]; then exit 0; fi
exit "$status"
