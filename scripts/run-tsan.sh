#!/usr/bin/env bash
# Builds build-tsan with -DTEV_SANITIZE=thread (only the communications road)
# and runs the end-to-end tests listed in tests/tsan-tests.txt under thread
# sanitizer. Any report fails the run. The main tree's CTest runs the same
# tests as tsan.* once this tree is built.
# Usage: scripts/run-tsan.sh [--build-only]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tsan"
build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
. "$root/scripts/sanitizer-folders.sh"

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEV_SANITIZE=thread \
    -DTEV_LIBRARY_FOLDERS="$TEV_SANITIZER_FOLDERS" >/dev/null
else
  cmake "$build" -DTEV_LIBRARY_FOLDERS="$TEV_SANITIZER_FOLDERS" >/dev/null
fi
mapfile -t tests < <(grep -E '^[A-Za-z0-9_]+$' "$root/tests/tsan-tests.txt")
cmake --build "$build" --parallel "${TEV_BUILD_JOBS:-$(nproc)}" --target "${tests[@]}"
[ "$build_only" = 1 ] && exit 0

status=0
for test in "${tests[@]}"; do
  echo "== $test"
  "$root/scripts/run-sanitized-test.sh" tsan "$build" "$test" >"$build/$test.log" 2>&1 || {
    status=1; echo "FAILED: $test"; tail -n 60 "$build/$test.log"; }
done
exit $status
