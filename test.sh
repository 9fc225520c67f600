#!/usr/bin/env bash
# Sets up this machine (packages, builds) when needed and runs the whole test
# suite; ends with CTest's summary. Extra arguments go to ctest (-R, -L, ...).
# Besides the main build, the thread-sanitizer tree (build-tsan) and the fuzz
# tree (build-fuzz) are built; CTest runs their tests as tsan.* and fuzz.*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build"
"$root/scripts/build.sh" "$build"
"$root/scripts/run-tsan.sh" --build-only
"$root/scripts/run-fuzz.sh" --build-only
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "${TEV_TEST_JOBS:-$(nproc)}" "$@"
