#!/usr/bin/env bash
# What `make test` ran and what passed, from the runs' own output.
#
#   test_summary.sh run KIND LABEL [-C DIR] -- COMMAND...
#       runs COMMAND (in DIR), its output shown as it comes; when
#       $QSX_TEST_SUMMARY names a file, the counts read from the output are
#       added to it as one line, and a failure prints what passed before it.
#       KIND says how to read the output: ctest, gtest, node (the test
#       runner's TAP or spec report), win (tests/win32/run.sh), fuzz
#       (fuzz/run.sh).
#   test_summary.sh report FILE
#       the one line saying what ran and passed, from the lines of FILE.
set -uo pipefail

# counts KIND LOG: "passed<TAB>failed<TAB>skipped<TAB>more" read off the log.
counts() {
  local kind=$1 log=$2
  case "$kind" in
    ctest)
      # "100% tests passed, 0 tests failed out of 826", and the tests that
      # did not run, one line each: "  12 - Name (Skipped)".
      awk '
        match($0, /tests passed, [0-9]+ tests? failed out of [0-9]+/) {
          split(substr($0, RSTART, RLENGTH), w, " "); failed = w[3]; total = w[8]; seen = 1
        }
        /^[ \t]*[0-9]+ - .* \((Skipped|Disabled)\)[ \t]*$/ { skipped++ }
        END {
          if (!seen) exit 1
          printf "%d\t%d\t%d\t\n", total - failed - skipped, failed, skipped
        }' "$log"
      ;;
    gtest)
      awk '
        /^\[  PASSED  \] [0-9]+ test/ { passed = $4; seen = 1 }
        /^\[  FAILED  \] [0-9]+ test/ { failed = $4 }
        /^\[  SKIPPED \] [0-9]+ test/ { skipped = $4 }
        END { if (!seen) exit 1; printf "%d\t%d\t%d\t\n", passed, failed, skipped }' "$log"
      ;;
    node)
      # TAP ("# pass 12") when the output is not a terminal, else the spec
      # reporter ("ℹ pass 12").
      awk '
        /^(# |ℹ )pass [0-9]+$/ { passed = $3; seen = 1 }
        /^(# |ℹ )fail [0-9]+$/ { failed = $3 }
        /^(# |ℹ )(skipped|todo) [0-9]+$/ { skipped += $3 }
        END { if (!seen) exit 1; printf "%d\t%d\t%d\t\n", passed, failed, skipped }' "$log"
      ;;
    win)
      # Each check is an "ok ..." or "FAIL ..." line; the suites under Wine
      # are one of them, with ctest's count in it.
      awk '
        /^ok .*tests passed, [0-9]+ tests? failed out of [0-9]+/ {
          match($0, /out of [0-9]+/); suites = substr($0, RSTART + 7, RLENGTH - 7); next
        }
        /^ok / { checks++ }
        /^FAIL / { failed++ }
        /^win-test: / { seen = 1 }
        END {
          if (!seen) exit 1
          printf "%d\t%d\t0\t%d checks\n", suites, failed, checks
        }' "$log"
      ;;
    fuzz)
      # "fuzz: show_load_fuzz for 20s", one line per target.
      awk '
        /^fuzz: [^ ]+ for [0-9]+s$/ { targets++; seconds += substr($4, 1, length($4) - 1) }
        / FAILED; see / { failed++ }
        END {
          if (!targets) exit 1
          printf "%d\t%d\t0\t%d s\n", targets - failed, failed, seconds
        }' "$log"
      ;;
    *)
      echo "test_summary.sh: unknown kind $kind" >&2
      return 2
      ;;
  esac
}

# report FILE: "make test passed: LABEL: N passed, S skipped; ...".
report() {
  local file=$1 prefix=${2:-make test passed}
  [ -s "$file" ] || { echo "$prefix: nothing"; return; }
  awk -F '\t' -v prefix="$prefix" '
    {
      kind = $1; label = $2; passed = $3; skipped = $5; more = $6
      if (kind == "fuzz") {
        part = label ": " passed " targets for " more " in all"
      } else if (kind == "win") {
        part = label ": " passed " tests and " more " passed"
      } else {
        part = label ": " passed " passed"
        if (skipped > 0) part = part ", " skipped " skipped"
      }
      line = line (NR > 1 ? "; " : "") part
    }
    END { print prefix ": " line }' "$file"
}

run() {
  local kind=$1 label=$2 dir=.
  shift 2
  if [ "${1:-}" = -C ]; then
    dir=$2
    shift 2
  fi
  [ "${1:-}" = -- ] && shift
  if [ -z "${QSX_TEST_SUMMARY:-}" ]; then
    cd "$dir" && exec "$@"
  fi
  local log status line
  log=$(mktemp)
  (cd "$dir" && "$@") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ]; then
    if line=$(counts "$kind" "$log"); then
      printf '%s\t%s\t%s\n' "$kind" "$label" "$line" >>"$QSX_TEST_SUMMARY"
    else
      echo "test_summary.sh: $label passed but its output has no count of what ran" >&2
      status=1
    fi
  fi
  rm -f "$log"
  if [ "$status" -ne 0 ]; then
    echo "make test FAILED in $label (exit status $status)"
    [ -s "$QSX_TEST_SUMMARY" ] && report "$QSX_TEST_SUMMARY" "passed before it"
  fi
  return "$status"
}

case "${1:-}" in
  run)
    shift
    run "$@"
    ;;
  report)
    report "$2"
    ;;
  *)
    echo "usage: test_summary.sh run KIND LABEL [-C DIR] -- COMMAND... | report FILE" >&2
    exit 2
    ;;
esac
