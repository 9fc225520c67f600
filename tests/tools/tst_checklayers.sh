#!/usr/bin/env bash
# The layer checker on a small tree of its own: it names each include that
# runs up (by path from the source folder or relative to the including
# file, in quotes or in angle brackets, or as a form's custom-widget header
# or include element), each file the map does not place and each quoted
# include that names no file, and fails; a form header, includes that point
# down and a library's header in angle brackets pass.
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
printf '#include <QString>\n#include <Low/low.h>\n#include <High/high.h>\n' >"$tree/src/Low/angle.cpp"
cat >"$tree/src/Low/panel.ui" <<'FORM'
<ui version="4.0">
 <class>Panel</class>
 <customwidgets>
  <customwidget>
   <class>LowWidget</class>
   <extends>QWidget</extends>
   <header>Low/low.h</header>
  </customwidget>
  <customwidget>
   <class>HighWidget</class>
   <extends>QWidget</extends>
   <header location="global">High/high.h</header>
  </customwidget>
  <customwidget>
   <class>QwtPlot</class>
   <extends>QFrame</extends>
   <header location="global">qwt_plot.h</header>
  </customwidget>
 </customwidgets>
 <includes>
  <include location="local">High/high.h</include>
 </includes>
</ui>
FORM

expected='Low/Deep/deep.cpp:2: #include "../../High/high.h" runs up from layer "low" into layer "high"
Low/Deep/deep.cpp:3: #include "Low/missing.h" names no file of the sources
Low/angle.cpp:3: #include <High/high.h> runs up from layer "low" into layer "high"
Low/low.cpp:2: #include "High/high.h" runs up from layer "low" into layer "high"
Low/panel.ui:12: <header location="global">High/high.h</header> runs up from layer "low" into layer "high"
Low/panel.ui:21: <include location="local">High/high.h</include> runs up from layer "low" into layer "high"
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
sed -i '/High\/high.h/d' "$tree/src/Low/low.cpp" "$tree/src/Low/angle.cpp" "$tree/src/Low/panel.ui"
if ! output="$("$checker" --map "$tree/layers.map" --src "$tree/src" 2>&1)"; then
  printf 'FAIL: a tree whose includes point down was refused:\n%s\n' "$output"
  exit 1
fi
echo PASS
