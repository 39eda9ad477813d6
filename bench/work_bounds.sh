#!/usr/bin/env bash
# The hostile shows of the work bounds, each through the release qsx the way
# the command would meet it, with the wall time and the peak memory of each
# run. Every case should end under 1 s and 1 GB; a case over either is marked.
# Not a test: the figures depend on the machine.
#   bash bench/work_bounds.sh [BUILD]      (BUILD: the release build, default build)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}}
qsx="$build/qsx"
cases="$build/make_work_cases"
# A case that never ends is stopped here and marked.
limit=${WORK_BOUNDS_TIMEOUT:-120}
for tool in "$qsx" "$cases"; do
  if [ ! -x "$tool" ]; then
    echo "work_bounds: $tool is missing: make build first" >&2
    exit 1
  fi
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$cases" "$dir" > "$dir/sizes"

printf '%-26s %-9s %-28s %8s %9s %5s  %s\n' case bytes command "wall s" "peak MB" exit ""
over=0
run() {
  local name=$1 command=$2
  shift 2
  local show="$dir/$name.qsx" out="$dir/out"
  rm -rf "$out" && mkdir -p "$out"
  local args=()
  for a in "$@"; do args+=("${a//@/$out}"); done
  local size
  size=$(awk -v n="$name" '$1 == n { print $2 }' "$dir/sizes")
  # Standard output is not kept: a listing's hundreds of megabytes would time
  # the disk.
  /usr/bin/time -f '%e %M' -o "$dir/time" timeout "$limit" "$qsx" "$command" "$show" "${args[@]}" \
    > /dev/null 2> "$dir/err"
  local code=$?
  local wall kb
  read -r wall kb < <(tail -n 1 "$dir/time")
  local mb=$((kb / 1024))
  local mark=""
  if [ "$code" = 124 ]; then mark="STOPPED after ${limit} s"; fi
  if awk -v w="$wall" 'BEGIN { exit !(w >= 1.0) }' || [ "$mb" -ge 1024 ]; then
    mark="${mark:-OVER}"
    over=$((over + 1))
  fi
  printf '%-26s %-9s %-28s %8s %9s %5s  %s\n' "$name" "$size" "$command ${args[*]//$out\//}" \
    "$wall" "$mb" "$code" "$mark"
}

run star-500               render -s 400x300 -o @/s.png
run star-500               render -o @/s.png
run star-5000              render -s 400x300 -o @/s.png
run dotted-far             render -o @/s.png
run dotted-far-1000        render -o @/s.png
run dotted-far-100-entries render -o @/s.png
run dotted-far             render -o @/s.pdf
run dotted-far             print -o @/p-%d.pdf
run gradient-10000         info
run gradient-10000         text
run gradient-10000         trace
run gradient-named-10000   info
run gradient-named-10000   text
run gradient-named-10000   trace
run text-1mib-20           info
run text-1mib-20           text
run text-1mib-20           info --json
run text-1mib-20           text --json
run gradient-1000          print -o @/p-%d.pdf
run gradient-1000          render -o @/s.pdf
run gradient-1000          render -o @/s.svg
run gradient-3000          render -o @/s.svg
run bitmap-32692           render -o @/s.pdf
run bitmap-32692           print -o @/p-%d.pdf
run bitmap-32692-among-three render -o @/s.pdf
run damaged-three          print -o @/p-%d.pdf
run crowded-1mb            render -o @/s.png
run gradient-curve-21845   render -o @/s.png
run gradient-curve-21845   render -o @/s.pdf
run gradient-curve-21845   render -o @/s.svg
run gradient-curve-21845   print -o @/p-%d.pdf
run missing-1000000        info --json
run missing-1000000        info
echo "work_bounds: $over case(s) over 1 s or 1 GB"
