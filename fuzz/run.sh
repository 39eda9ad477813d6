#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 30). Fails on any crash, leak, sanitizer report, input slower than
# 2 seconds, or memory above 1 GB.
#   bash fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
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

failed=0
for t in "${targets[@]}"; do
  corpus="$corpus_root/$t"
  mkdir -p "$corpus" "$build/findings/$t"
  echo "fuzz: $t for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
       UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=1024 \
         -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
         > "$build/findings/$t.log" 2>&1; then
    echo "fuzz: $t FAILED; see $build/findings/$t.log"
    tail -n 40 "$build/findings/$t.log"
    failed=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/findings/$t.log" | tail -n 2 || true
  fi
done
exit $failed
