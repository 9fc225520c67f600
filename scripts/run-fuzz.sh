#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (the communications
# road of the library, under -fsanitize=fuzzer-no-link,address,undefined) and
# runs each for a bounded time. The main tree's CTest runs them as fuzz.* once
# this tree is built.
# Usage: scripts/run-fuzz.sh [--build-only] [seconds per target, default 20]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
seconds="${1:-20}"
. "$root/scripts/sanitizer-folders.sh"

"$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEV_FUZZ=ON -DTEV_BUILD_TESTS=OFF \
    -DTEV_LIBRARY_FOLDERS="$TEV_SANITIZER_FOLDERS" \
    -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
else
  # Reconfigure so that fuzz targets added since are picked up.
  cmake "$build" -DTEV_LIBRARY_FOLDERS="$TEV_SANITIZER_FOLDERS" >/dev/null
fi
cmake --build "$build" --parallel "${TEV_BUILD_JOBS:-$(nproc)}"
[ "$build_only" = 1 ] && exit 0

status=0
for dir in "$root"/fuzz/*/; do
  name="$(basename "$dir")"
  echo "== $name (${seconds}s)"
  if ! "$root/scripts/run-sanitized-test.sh" fuzz "$build" "$name" "$seconds" >"$build/$name.log" 2>&1; then
    echo "FAILED: $name (see $build/$name.log and $build/fuzz_$name-*)"
    tail -n 40 "$build/$name.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|Done [0-9]+ runs" "$build/$name.log" | tail -n 2
  fi
done
exit $status
