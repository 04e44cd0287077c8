#!/usr/bin/env bash
# Runs the README's Make recipe exactly as printed, and again under .POSIX:
# (recipes run with sh -e): a working input gives the array and its header;
# a too large one fails make with the English line and leaves neither behind.
# datatools-run finds mkarray beside itself, as in an install.
#   tests/make_recipe.sh README DATATOOLS_RUN MKARRAY
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$2" "$3" "$work/bin/"
run=$work/bin/datatools-run
# The fenced block after the marker line, as it stands.
sed -n '/^<!-- make-recipe -->$/,/^```$/p' "$readme" | sed '1,2d;$d' > "$work/recipe.mk"
grep -q '^logo.c: logo.png$' "$work/recipe.mk" || { echo "no recipe found in $readme"; exit 1; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

try() {  # label makefile-prefix
  local dir=$work/$1
  mkdir "$dir"
  { printf '%s' "$2"; cat "$work/recipe.mk"; } > "$dir/Makefile"
  cd "$dir"
  printf 'A\n\377' > logo.png
  make -s DATATOOLS_RUN="$run" > make.log 2>&1 || fail "$1: make on a good input: $(cat make.log)"
  [[ $(cat logo.c) == $'char logo[3]={ 65, 10,255};\r' ]] || fail "$1: logo.c holds: $(od -c logo.c)"
  grep -q '^extern char logo\[3\];$' logo.h || fail "$1: logo.h holds: $(cat logo.h)"
  [[ $(make DATATOOLS_RUN="$run" 2>&1) == *"up to date"* ]] || fail "$1: a second make did work"

  sleep 1  # a newer input than the output, whatever the file system's time resolution
  perl -e 'print "x" x 65536' > logo.png
  if make -s DATATOOLS_RUN="$run" > make.log 2>&1; then fail "$1: make succeeded on a too large input"; fi
  grep -q "^mkarray: too large: input 'logo.png', output 'logo.c'$" make.log || fail "$1: no English line: $(cat make.log)"
  [[ ! -e logo.c && ! -e logo.h ]] || fail "$1: the stale logo.c or logo.h was left behind"
  if make -s DATATOOLS_RUN="$run" > make.log 2>&1; then fail "$1: the second make succeeded"; fi
  cd "$work"
  echo "make recipe ($1): ok"
}

try as-printed ""
try posix $'.POSIX:\n'
