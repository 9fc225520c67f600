#!/usr/bin/env bash
# Builds build-tsan with -DTEV_SANITIZE=thread and runs the end-to-end tests
# of the instrument link (serial transport, USB packet manager, communications
# worker, the instrument window, all against the simulated instrument) under
# thread sanitizer. Any report fails the run.
# Usage: scripts/run-tsan.sh [ctest options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tsan"

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEV_SANITIZE=thread
else
  cmake "$build" >/dev/null
fi
tests=(tst_serialtransport tst_usbpacketmanager tst_commsworker tst_instrumentwindow)
cmake --build "$build" --parallel "$(nproc)" --target "${tests[@]}"

# ignore_noninstrumented_modules: the Qt libraries are not instrumented, so
# their calls to free() and memcpy() are not counted as accesses either (see
# tests/common/tsansupport.cpp for the ordering they do give).
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$root/tests/common/tsan.supp ${TSAN_OPTIONS:-}"
# The sanitizer slows every thread down; the tests stretch their waits.
export TEV_TEST_TIME_SCALE="${TEV_TEST_TIME_SCALE:-4}"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -R "$pattern" "$@"
