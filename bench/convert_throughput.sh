#!/bin/bash
# Throughput of `qsx convert` over a generated corpus (a benchmark, not a test):
# shows per second at -j 1, 2, 4 ... up to the cores, and what a worker costs
# per show against one `qsx render` of the same show.
#
#   bench/convert_throughput.sh build/qsx build/make_corpus [SHOWS] [FORMATS]
#
# SHOWS defaults to 1000, FORMATS to png. The corpus is the test corpus's mix
# (good shows of both generations, damaged, foreign, empty) without the hooks.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: convert_throughput.sh QSX MAKE_CORPUS [SHOWS] [FORMATS]" >&2
  exit 2
fi
qsx=$(realpath "$1")
make_corpus=$(realpath "$2")
shows=${3:-1000}
formats=${4:-png}
cores=$(nproc)
dir=$(mktemp -d "${TMPDIR:-/tmp}/qsx-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
"$make_corpus" "$dir/corpus" "$shows" --no-hooks
inputs=$("$qsx" convert --list "$dir/corpus" | wc -l)
echo "corpus: $shows files, $inputs inputs, $(du -sh "$dir/corpus" | cut -f1); formats $formats; $cores cores"

jobs=1
base=""
while :; do
  rm -rf "$dir/out"
  start=$(now)
  "$qsx" convert "$dir/corpus" -O "$dir/out" -F "$formats" -j "$jobs" -q || [ $? -eq 1 ]
  seconds=$(calc "$(now) - $start")
  rate=$(calc "$inputs / $seconds")
  [ -n "$base" ] || base=$rate
  printf -- '-j %-3d %7.2f s  %8.1f shows/s  x%.2f of -j 1\n' "$jobs" "$seconds" "$rate" \
    "$(calc "$rate / $base")"
  [ "$jobs" -lt "$cores" ] || break
  jobs=$((jobs * 2))
  [ "$jobs" -le "$cores" ] || jobs=$cores
done

# The worker's cost: the good shows converted one by one with `qsx render`,
# against the same shows in a batch at -j 1.
awk -F'\t' '$2 == "good" || $2 == "good-format1" { print $1 }' "$dir/corpus/expected.tsv" |
  head -n 200 >"$dir/good.txt"
count=$(wc -l <"$dir/good.txt")
mkdir -p "$dir/render"
start=$(now)
while IFS= read -r path; do
  "$qsx" render "$dir/corpus/$path" -o "$dir/render/slide-%d.png" >/dev/null
done <"$dir/good.txt"
render=$(calc "($(now) - $start) / $count")
sed "s|^|$dir/corpus/|" "$dir/good.txt" >"$dir/good-paths.txt"
rm -rf "$dir/out"
start=$(now)
"$qsx" convert --from "$dir/good-paths.txt" -O "$dir/out" -F png -j 1 -q
batch=$(calc "($(now) - $start) / $count")
printf '%d good shows to PNG: qsx render %.1f ms a show, qsx convert -j 1 %.1f ms a show: ' \
  "$count" "$(calc "$render * 1000")" "$(calc "$batch * 1000")"
printf '%+.1f ms a show (x%.2f)\n' "$(calc "($batch - $render) * 1000")" \
  "$(calc "$batch / $render")"
