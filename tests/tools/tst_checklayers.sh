#!/usr/bin/env bash
# The layer checker on a small tree of its own: it names each include that
# runs up (by path from the source folder or relative to the including
# file), each file the map does not place and each include that names no
# file, and fails; a form header and includes that point down pass.
# Usage: tst_checklayers.sh path/to/check-layers.sh
set -euo pipefail
checker="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/High" "$tree/src/Low/Deep" "$tree/src/Stray"
cat >"$tree/layers.map" <<'MAP'
# top first
layer high
High/
top*
layer low
Low/**
MAP
printf '#include "Low/low.h"\n#include "ui_form.h"\n' >"$tree/src/High/high.cpp"
printf '\n' >"$tree/src/High/high.h"
printf '\n' >"$tree/src/High/form.ui"
printf '#include "low.h"\n  #  include "High/high.h"\n' >"$tree/src/Low/low.cpp"
printf '\n' >"$tree/src/Low/low.h"
printf '#include "../low.h"\n#include "../../High/high.h"\n#include "Low/missing.h"\n' >"$tree/src/Low/Deep/deep.cpp"
printf '#include "Low/low.h"\n#include "High/high.h"\n' >"$tree/src/top.cpp"
printf '\n' >"$tree/src/Stray/stray.h"

expected='Low/Deep/deep.cpp:2: #include "../../High/high.h" runs up from layer "low" into layer "high"
Low/Deep/deep.cpp:3: #include "Low/missing.h" names no file of the sources
Low/low.cpp:2: #include "High/high.h" runs up from layer "low" into layer "high"
Stray/stray.h: not on the layer map'

status=0
output="$("$checker" --map "$tree/layers.map" --src "$tree/src" 2>&1)" || status=$?
sorted="$(printf '%s\n' "$output" | LC_ALL=C sort)"
if [ "$status" -ne 1 ] || [ "$sorted" != "$expected" ]; then
  printf 'FAIL: exit %s, output:\n%s\nexpected exit 1 and:\n%s\n' "$status" "$output" "$expected"
  exit 1
fi

# Without the strays the same tree passes.
rm "$tree/src/Low/Deep/deep.cpp" "$tree/src/Stray/stray.h"
sed -i '/High\/high.h/d' "$tree/src/Low/low.cpp"
if ! output="$("$checker" --map "$tree/layers.map" --src "$tree/src" 2>&1)"; then
  printf 'FAIL: a tree whose includes point down was refused:\n%s\n' "$output"
  exit 1
fi
echo PASS
