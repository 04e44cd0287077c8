#!/usr/bin/env bash
# Runs the README's Make recipe exactly as printed: a working input gives the
# array; a too large one fails make and leaves no output behind.
#   tests/make_recipe.sh README MKARRAY
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkarray=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The fenced block after the marker line, as it stands.
sed -n '/^<!-- make-recipe -->$/,/^```$/p' "$readme" | sed '1,2d;$d' > "$work/Makefile"
grep -q '^logo.h: logo.png$' "$work/Makefile" || { echo "no recipe found in $readme"; exit 1; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cd "$work"
printf 'A\n\377' > logo.png
make -s MKARRAY="$mkarray" > make.log 2>&1 || fail "make on a good input: $(cat make.log)"
[[ $(cat logo.h) == $'char logo[3]={ 65, 10,255};\r' ]] || fail "logo.h holds: $(od -c logo.h)"

sleep 1  # a newer input than the output, whatever the file system's time resolution
perl -e 'print "x" x 65536' > logo.png
if make -s MKARRAY="$mkarray" > make.log 2>&1; then fail "make succeeded on a too large input"; fi
[[ ! -e logo.h ]] || fail "the stale logo.h was left behind"
if make -s MKARRAY="$mkarray" > make.log 2>&1; then fail "the second make succeeded"; fi
echo "make recipe: ok"
