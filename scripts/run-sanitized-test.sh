#!/usr/bin/env bash
# Runs one test of the thread-sanitizer tree, or one fuzz target for a bounded
# time, for the main tree's CTest. Exits 77 (skipped) when the tree lacks it.
# Usage: run-sanitized-test.sh tsan <tree> <test>
#        run-sanitized-test.sh fuzz <tree> <target> <seconds>
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="$1" tree="$2" name="$3"

case "$kind" in
tsan)
  binary="$(find "$tree/tests" -type f -name "$name" -perm -u+x 2>/dev/null | head -n 1)"
  [ -n "$binary" ] || { echo "$name is not built in $tree"; exit 77; }
  # ignore_noninstrumented_modules: the Qt libraries are not instrumented, so
  # their calls to free() and memcpy() are not counted as accesses either (see
  # tests/common/tsansupport.cpp for the ordering they do give).
  export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$root/tests/common/tsan.supp ${TSAN_OPTIONS:-}"
  # The sanitizer slows every thread down; the tests stretch their waits.
  export TEV_TEST_TIME_SCALE="${TEV_TEST_TIME_SCALE:-4}"
  export TEV_BINARY_DIR="$tree"
  exec "$binary"
  ;;
fuzz)
  seconds="${4:-15}"
  binary="$tree/fuzz/$name/fuzz_$name"
  [ -x "$binary" ] || { echo "fuzz_$name is not built in $tree"; exit 77; }
  corpus="$tree/corpus/$name"
  mkdir -p "$corpus"
  # The target's committed seeds (fuzz/<target>/seeds) are read as a second
  # corpus; what a run finds is written to the first one only.
  seeds="$root/fuzz/$name/seeds"
  [ -d "$seeds" ] || seeds=""
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  # libFuzzer's own exit code for a finding is 77, which CTest takes for
  # skipped: a crash or a time-out must fail the test.
  exec "$binary" -max_total_time="$seconds" -print_final_stats=1 -error_exitcode=1 -timeout_exitcode=1 \
    -artifact_prefix="$tree/fuzz_$name-" "$corpus" ${seeds:+"$seeds"}
  ;;
esac
echo "unknown kind: $kind" >&2
exit 2
