#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 30). Fails on any crash, leak, sanitizer report, input slower than
# 2 seconds, or memory above 1 GB.
#   bash fuzz/run.sh [--slice] [SECONDS] [TARGET...]
# --slice is the short run of `make test`, on a machine that may be busy: a
# timeout or memory finding is run again alone on its saved input, and fails
# the run only when it happens again there. Crashes, leaks and sanitizer
# reports always fail. Without --slice (`make fuzz`) every finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
slice=0
if [ "${1:-}" = "--slice" ]; then
  slice=1
  shift
fi
seconds=${1:-30}
shift || true
build=${QSX_FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQSX_FUZZ=ON -DQSX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets make_tour

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/*_fuzz; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi

corpus_root="$build/corpus"
rm -rf "$corpus_root"
mkdir -p "$corpus_root"
if [ -x "$build/fuzz/make_seeds" ]; then "$build/fuzz/make_seeds" "$corpus_root"; fi
# The example show is a seed of the targets that take whole shows.
if [ -x "$build/make_tour" ]; then
  for t in show_load_fuzz show_draw_fuzz; do
    mkdir -p "$corpus_root/$t" && "$build/make_tour" "$corpus_root/$t/tour.qsx" >/dev/null
  done
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
limits=(-timeout=2 -rss_limit_mb=1024 -malloc_limit_mb=1024)

# In a slice: whether every finding of target $1 that is newer than the file
# $2 is a timeout or memory finding that its saved input does not reproduce
# when run alone.
findings_vanish_alone() {
  local t=$1 since=$2 found=0
  while IFS= read -r -d '' artifact; do
    found=1
    case "$(basename "$artifact")" in
      timeout-* | oom-*) ;;
      *) return 1 ;;
    esac
    if "$build/fuzz/$t" "${limits[@]}" "$artifact" > "$artifact.rerun.log" 2>&1; then
      echo "fuzz: $t: $(basename "$artifact") does not happen again alone" \
           "(see $artifact.rerun.log); not a failure of the slice"
    else
      echo "fuzz: $t: $(basename "$artifact") happens again alone"
      tail -n 20 "$artifact.rerun.log"
      return 1
    fi
  done < <(find "$build/findings/$t" -maxdepth 1 -type f -newer "$since" \
             ! -name '*.rerun.log' -print0)
  [ $found = 1 ]
}

failed=0
for t in "${targets[@]}"; do
  corpus="$corpus_root/$t"
  mkdir -p "$corpus" "$build/findings/$t"
  echo "fuzz: $t for ${seconds}s"
  started="$build/findings/$t.started"
  touch "$started"
  if ! "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" "${limits[@]}" \
         -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
         > "$build/findings/$t.log" 2>&1; then
    if [ $slice = 1 ] && findings_vanish_alone "$t" "$started"; then
      continue
    fi
    echo "fuzz: $t FAILED; see $build/findings/$t.log"
    tail -n 40 "$build/findings/$t.log"
    failed=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/findings/$t.log" | tail -n 2 || true
  fi
done
exit $failed
