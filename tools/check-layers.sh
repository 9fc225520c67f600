#!/usr/bin/env bash
# Checks that every include of the program's sources points down the layers
# of tools/layers.map: a file may include files of its own layer and of the
# layers below it, never of a layer above. Both forms count: src/ is an
# include folder, so #include <Folder/file.h> reaches a source file as
# #include "Folder/file.h" does; a form's custom-widget <header> and its
# <include> elements count as the form's includes, since uic writes them into
# the form header that the form's source file includes. Each include that
# runs up, each file the map does not place and each quoted include that
# names no file of the sources is printed as "file:line: ..."; any of them
# fails the check. An include in angle brackets that names no file of the
# sources is a library's.
# Usage: tools/check-layers.sh [--map FILE] [--src DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
map="$root/tools/layers.map"
src="$root/src"
while [ $# -gt 0 ]; do
  case "$1" in
    --map) map="$2"; shift 2 ;;
    --src) src="$2"; shift 2 ;;
    *) echo "usage: $0 [--map FILE] [--src DIR]" >&2; exit 2 ;;
  esac
done
[ -f "$map" ] || { echo "no layer map: $map" >&2; exit 2; }
[ -d "$src" ] || { echo "no source folder: $src" >&2; exit 2; }
cd "$src"

# The sources (and the forms, which generated ui_*.h headers stand for),
# then every include: a directive as "file<TAB>line<TAB>form<TAB>included
# name<TAB>as written", the form " or <; a form's element as
# "file<TAB>line<TAB>element".
files="$(find . \( -name '*.cpp' -o -name '*.h' -o -name '*.ui' \) -type f | sed 's|^\./||' | LC_ALL=C sort)"
directives="$(printf '%s\n' "$files" | grep -v '\.ui$' | tr '\n' '\0' |
  xargs -0 grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' |
  sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)([">]).*/\1\t\2\t\3\t\4\t#include \3\4\5/')" || true
elements="$(printf '%s\n' "$files" | grep '\.ui$' | tr '\n' '\0' |
  xargs -0 grep -Hno -E '<(header|include)( [^>]*)?>[^<]*</(header|include)>' |
  sed -E 's/^([^:]*):([0-9]+):/\1\t\2\t/')" || true
includes="$(printf '%s\n%s\n' "$directives" "$elements")"

awk -F'\t' -v mapfile="$map" '
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return s }
function dirname(p) { return p ~ /\// ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "" }
function basename(p) { return p ~ /\// ? substr(p, match(p, /\/[^\/]*$/) + 1) : p }
# Folds "." and ".." out of a path relative to the source folder; "" when it
# leaves the folder.
function normal(p,    n, i, parts, out, k) {
  n = split(p, parts, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
    out[++k] = parts[i]
  }
  p = ""
  for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
# A shell pattern (*, ?) as an anchored regular expression.
function globre(g,    r, i, c) {
  r = "^"
  for (i = 1; i <= length(g); i++) {
    c = substr(g, i, 1)
    if (c == "*") r = r "[^/]*"
    else if (c == "?") r = r "[^/]"
    else if (index(".[]()+^$|{}\\", c)) r = r "\\" c
    else r = r c
  }
  return r "$"
}
# The layer of a file: its folder named on its own, else the nearest
# enclosing Folder/**; a root file by the first pattern it matches.
function layerof(f,    d, i) {
  d = dirname(f)
  if (d == "") {
    for (i = 1; i <= nroot; i++) if (f ~ rootre[i]) return rootlayer[i]
    return 0
  }
  if (d in folder) return folder[d]
  while (d != "") {
    if (d in tree) return tree[d]
    d = dirname(d)
  }
  return 0
}
BEGIN {
  while ((getline line < mapfile) > 0) {
    ++mapline
    line = trim(line)
    if (line == "" || line ~ /^#/) continue
    if (line ~ /^layer[ \t]/) { name[++nlayers] = trim(substr(line, 6)); continue }
    if (nlayers == 0) { printf "%s:%d: entry before the first layer\n", mapfile, mapline; bad = 1; continue }
    # Layers are numbered from the top; a higher number is a lower layer.
    if (line ~ /\/\*\*$/) tree[substr(line, 1, length(line) - 3)] = nlayers
    else if (line ~ /\/$/) folder[substr(line, 1, length(line) - 1)] = nlayers
    else if (line !~ /\//) { rootre[++nroot] = globre(line); rootlayer[nroot] = nlayers }
    else { printf "%s:%d: not Folder/, Folder/** or a root file pattern: %s\n", mapfile, mapline, line; bad = 1 }
  }
  close(mapfile)
}
FNR == 1 { part++ }
$0 == "" { next }
part == 1 {
  exists[$0] = 1
  if ($0 !~ /\.ui$/ && !layerof($0)) { printf "%s: not on the layer map\n", $0; bad = 1 }
  next
}
# The source file an include names, or "": a quoted name is looked for
# beside the including file first, then in the source folder; a name in
# angle brackets only there.
function resolve(file, form, inc,    d, t) {
  d = dirname(file)
  if (form == "\"") {
    t = normal((d == "" ? "" : d "/") inc)
    if (t in exists) return t
  }
  t = normal(inc)
  if (t in exists) return t
  if (basename(inc) ~ /^ui_.*\.h$/) {
    # A form header generated from the .ui beside the including file.
    t = normal((d == "" ? "" : d "/") substr(basename(inc), 4, length(basename(inc)) - 5) ".ui")
    if (t in exists) return t
  }
  return ""
}
{
  file = $1; lineno = $2; form = $3; inc = $4; written = $5
  if (NF == 3) {
    # uic writes a global element in angle brackets, any other in quotes.
    written = $3; form = written ~ /^<[^>]*location="global"/ ? "<" : "\""
    inc = written; sub(/^<[^>]*>/, "", inc); sub(/<.*$/, "", inc); inc = trim(inc)
  }
  target = resolve(file, form, inc)
  if (target == "" && (form == "<" || inc ~ /\.moc$/)) next
  if (target == "") { printf "%s:%s: %s names no file of the sources\n", file, lineno, written; bad = 1; next }
  from = layerof(file); to = layerof(target)
  if (from && to && to < from) {
    printf "%s:%s: %s runs up from layer \"%s\" into layer \"%s\"\n", file, lineno, written, name[from], name[to]
    bad = 1
  }
}
END { exit bad }
' <(printf '%s\n' "$files") <(printf '%s\n' "$includes")
