#!/bin/bash
# Brings up a one-node Slurm cluster on this machine, converts a generated
# corpus (and a show whose name holds a line break) with a 4-task array of
# contrib/slurm/convert.sbatch into one output folder, the inputs listed
# NUL-separated, merges the shares' manifests and checks them: one line per
# input, each with a status its kind allows, no temporary file left. Stops the
# cluster whatever happens.
#
#   slurm_convert_test.sh QSX MAKE_CORPUS [SHOWS]
#
# Exit 77 (skipped) when Slurm, munge or jq is not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: slurm_convert_test.sh QSX MAKE_CORPUS [SHOWS]" >&2
  exit 2
fi
qsx=$(realpath "$1")
make_corpus=$(realpath "$2")
shows=${3:-300}
tasks=4
. "$here/slurm_cluster.sh"

missing=$(cluster_missing)
command -v jq >/dev/null || missing="$missing jq"
if [ -n "${missing# }" ]; then
  echo "skipped: not installed:${missing}"
  exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/qsx-slurm.XXXXXX")
chmod 755 "$dir"
trap 'cluster_down "$dir/cluster"; rm -rf "$dir"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
start=$(date +%s)

cluster_up "$dir/cluster" || fail "the cluster did not come up"
echo "cluster up in $(($(date +%s) - start)) s"

"$make_corpus" "$dir/corpus" "$shows" || fail "make_corpus"
# A good show under a name with a line break, which a list of a name a line
# would cut in two.
odd=$'two\nlines.qsx'
good=$(awk -F'\t' '$2 == "good" { print $1; exit }' "$dir/corpus/expected.tsv")
cp "$dir/corpus/$good" "$dir/corpus/misc/$odd" || fail "no good show to copy"
"$qsx" convert --list -0 "$dir/corpus" >"$dir/inputs.list" || fail "qsx convert --list -0"
# What a search must find: every file of the corpus but the foreign ones
# without the name, and the odd one; compared a JSON string a line.
{
  awk -F'\t' -v root="$dir/corpus/" '$3 != "-" { print root $1 }' "$dir/corpus/expected.tsv" |
    jq -R .
  jq -n --arg name "$dir/corpus/misc/$odd" '$name'
} | LC_ALL=C sort >"$dir/expected-inputs.txt"
jq -Rrs 'split("\u0000") | map(select(length > 0)) | .[] | @json' "$dir/inputs.list" |
  LC_ALL=C sort | diff -u "$dir/expected-inputs.txt" - ||
  fail "the inputs found are not the corpus's shows"
echo "$(wc -l <"$dir/expected-inputs.txt") inputs"

cpus=$(($(nproc) / tasks))
[ "$cpus" -ge 1 ] || cpus=1
hang=$(awk -F'\t' '$2 == "hangs" { n = split($1, p, "/"); print p[n] }' "$dir/corpus/expected.tsv")
crash=$(awk -F'\t' '$2 == "crashes" { n = split($1, p, "/"); print p[n] }' "$dir/corpus/expected.tsv")
# Counted from 1, as many sites number their arrays: the shares still cover
# the list once.
job=$(sbatch --parsable --array=1-"$tasks" --cpus-per-task="$cpus" \
  -D "$dir" -o "$dir/slurm-%A_%a.out" \
  --export=ALL,QSX="$qsx",QSX_TEST_HANG_ON="$hang",QSX_TEST_ABORT_ON="$crash" \
  "$source_dir/contrib/slurm/convert.sbatch" "$dir/inputs.list" "$dir/out" \
  --timeout 5 -F png,txt -s 320x240) || fail "sbatch"
# Polled rather than `sbatch --wait`, which looks only every few seconds.
for ((i = 0; ; i++)); do
  [ -n "$(squeue -h -j "$job" -o %i 2>/dev/null)" ] || break
  [ "$i" -lt 1200 ] || fail "the array did not end within 10 minutes"
  sleep 0.5
done
cat "$dir"/slurm-*.out
# Every task completed with status 0.
states=$(scontrol -o show job "$job" | grep -o 'JobState=[A-Z_]* \|ExitCode=[0-9:]*' | paste -d' ' - -)
[ "$(grep -c 'JobState=COMPLETED  *ExitCode=0:0' <<<"$states")" -eq "$tasks" ] ||
  fail "the array's tasks did not all complete: $states"
echo "array of $tasks tasks done in $(($(date +%s) - start)) s since the start"

"$source_dir/contrib/slurm/merge" "$dir/out" "$dir/inputs.list" || fail "merge"

# Each line's status against what its kind allows (the stand-in only tells shows from others).
jq -rn --rawfile expected "$dir/corpus/expected.tsv" --slurpfile lines "$dir/out/manifest.jsonl" \
  --arg root "$dir/corpus/" --arg odd "$dir/corpus/misc/$odd" \
  --arg standin "$([ "$(basename "$qsx")" = standin-qsx ] && echo 1)" '
  ($expected | split("\n") | map(select(length > 0) | split("\t"))
   | map({key: ($root + .[0]), value: {kind: .[1], statuses: (.[2] | split("|"))}})
   | from_entries + {($odd): {kind: "good", statuses: ["ok"]}}) as $want
  | $lines[]
  | . as $line
  | $want[$line.path] as $w
  | if $w == null then "not in the corpus: \($line.path)"
    elif $standin == "1" then empty
    elif ($w.statuses | index($line.status)) == null
    then "\($line.path) (\($w.kind)): \($line.status), not \($w.statuses | join(" or ")): \($line.error)"
    else empty end' >"$dir/wrong.txt"
if [ -s "$dir/wrong.txt" ]; then
  cat "$dir/wrong.txt" >&2
  fail "$(wc -l <"$dir/wrong.txt") manifest lines with the wrong status"
fi
left=$(find "$dir/out" -name '.*.part')
[ -z "$left" ] || fail "temporary files left: $left"

cluster_down "$dir/cluster"
for f in "$dir"/cluster/*.pid "$dir"/cluster/munge/pid; do
  _cluster_running "$f" && fail "a daemon still runs after cluster_down: $f"
done
echo "passed in $(($(date +%s) - start)) s"
