#!/usr/bin/env bash
# Builds a small Meson project with the README's recipe against an install
# of BUILD: the right bytes in the program, no work in a second build, and a
# too large input failing the build with the English line.
#   tests/meson_project.sh README BUILD
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)

if ! command -v meson > /dev/null; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: meson is required here"; exit 1; }
  echo "skipped: meson is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" > /dev/null
mkdir "$work/src"
{
  echo "project('viewer', 'c')"
  sed -n '/^<!-- meson-recipe -->$/,/^```$/p' "$readme" | sed '1,2d;$d'
} > "$work/src/meson.build"
grep -q "custom_target('logo'" "$work/src/meson.build" || fail "no recipe found in $readme"
cat > "$work/src/main.c" << 'C'
#include <stdio.h>
#include "logo.h"
int main(void)
{
    for (size_t i = 0; i < sizeof logo; ++i)
        printf("%d ", (unsigned char)logo[i]);
    printf("\n");
    return 0;
}
C
printf 'A\n\377' > "$work/src/logo.png"

export PATH=$work/prefix/bin:$PATH
(cd "$work/src" && meson setup "$work/build" > "$work/setup.log" 2>&1) || { cat "$work/setup.log"; fail "meson setup"; }
out=$(ninja -C "$work/build" 2>&1) || fail "first build: $out"
[[ $("$work/build/viewer") == "65 10 255 " ]] || fail "the program holds: $("$work/build/viewer")"
out=$(ninja -C "$work/build" 2>&1)
[[ $out == *"no work to do"* ]] || fail "an unchanged tree did work: $out"

sleep 1
printf 'AB' > "$work/src/logo.png"
out=$(ninja -C "$work/build" 2>&1) || fail "build after a change: $out"
[[ $("$work/build/viewer") == "65 66 " ]] || fail "the change was not embedded: $("$work/build/viewer")"

perl -e 'print "x" x 65536' > "$work/src/logo.png"
if out=$(ninja -C "$work/build" 2>&1); then fail "a too large input built: $out"; fi
[[ $out == *"mkarray: too large: input '../src/logo.png', output 'logo.c'"* ]] || fail "no English line: $out"
[[ ! -e $work/build/logo.c ]] || fail "the failed step left its output"
echo "meson project: ok"
