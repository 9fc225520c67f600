#!/usr/bin/env bash
# Sets up this machine (packages, build) when needed and runs the whole test
# suite; ends with CTest's summary. Extra arguments go to ctest (-R, -L, ...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build"
"$root/scripts/build.sh" "$build"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "$(nproc)" "$@"
