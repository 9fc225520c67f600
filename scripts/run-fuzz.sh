#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (everything under
# -fsanitize=fuzzer-no-link,address,undefined) and runs each for a bounded
# time. Usage: scripts/run-fuzz.sh [seconds per target, default 20]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-20}"

"$root/scripts/install-deps.sh"

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEV_FUZZ=ON -DTEV_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
else
  # The fuzz targets are found by a glob at configure time, so a target added
  # since the last run needs a fresh configure.
  cmake "$build" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
while IFS= read -r target; do
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name (${seconds}s)"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/$name-" "$corpus" \
      >"$build/$name.log" 2>&1; then
    echo "FAILED: $name (see $build/$name.log and $build/$name-*)"
    tail -n 40 "$build/$name.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|Done [0-9]+ runs" "$build/$name.log" | tail -n 2
  fi
done < <(find "$build/fuzz" -maxdepth 2 -type f -name 'fuzz_*' -perm -u+x | sort)
exit $status
