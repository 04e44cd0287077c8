#!/usr/bin/env bash
# The Automake recipes of docs/build-systems.md (the text route and the object route), as
# printed, in a project of their own: a VPATH build whose program holds the
# input's bytes (by the object route with no definition written), then make
# distcheck (a read-only source folder, install, uninstall, distclean leaving
# no file behind). The text route's build uses
# CC='ccache cc', and a second build after make clean takes both compiles,
# the definition's included, from ccache's cache.
#   tests/automake_recipe.sh docs/build-systems.md DATATOOLS_RUN     (mkarray beside it)
set -euo pipefail
doc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
run=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

for program in autoreconf automake; do
  if ! command -v $program > /dev/null; then
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: $program is required here"; exit 1; }
    echo "skipped: $program is not installed"
    exit 77
  fi
done
with_ccache=yes
if ! command -v ccache > /dev/null; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: ccache is required here"; exit 1; }
  echo "ccache is not installed: the text route's compile is not tried with it"
  with_ccache=""
fi

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
# The recipe's make finds datatools-run on PATH, as after an install.
export PATH=$(dirname "$run"):$PATH
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

summary_of() {  # name file
  printf '%s %s %s' "$1" "$(wc -c < "$2")" "$(od -An -tu1 -v "$2" | awk '{for (i = 1; i <= NF; ++i) s += $i} END {print s + 0}')"
}
# The count of a ccache statistic since the last zeroing.
ccache_count() {  # name
  ccache --print-stats | awk -v name="$1" '$1 == name { print $2 }'
}

for recipe in automake-recipe automake-object-recipe; do
  project=$scratch/$recipe
  mkdir -p "$project/build"
  cd "$project"
  # The fenced block after the marker line, as it stands.
  sed -n "/^<!-- $recipe -->\$/,/^\`\`\`\$/p" "$doc" | sed '1,2d;$d' > Makefile.am
  grep -q '^BUILT_SOURCES = logo.h$' Makefile.am || { echo "FAILED: no $recipe found in $doc"; exit 1; }
  cp "$(dirname "$doc")/../cmake/datatools_template.c" .
  cat > configure.ac << 'EOF'
AC_INIT([viewer], [1.0])
AM_INIT_AUTOMAKE([foreign -Wall -Werror])
AC_PROG_CC
AC_CONFIG_FILES([Makefile])
AC_OUTPUT
EOF
  {
    echo '#include <stdio.h>'
    echo '#include "logo.h"'
    echo 'int main(void)'
    echo '{'
    echo '    unsigned sum = 0;'
    echo '    for (unsigned i = 0; i < sizeof logo; ++i)'
    echo '        sum += (unsigned char)logo[i];'
    echo '    printf("logo %u %u\n", (unsigned)sizeof logo, sum);'
    echo '    return 0;'
    echo '}'
  } > main.c
  perl -e 'print map { chr(($_ * 7 + 3) % 256) } 0 .. 999' > logo.png
  autoreconf -i > autoreconf.log 2>&1 || { fail "$recipe: autoreconf failed: $(cat autoreconf.log)"; continue; }

  cd build
  compiler=()
  if [[ $recipe == automake-recipe && -n $with_ccache ]]; then
    export CCACHE_DIR=$scratch/ccache
    compiler=(CC="ccache ${CC:-cc}")
  fi
  if ! { ../configure "${compiler[@]}" && make; } > make.log 2>&1; then
    fail "$recipe: the VPATH build failed: $(cat make.log)"
    continue
  fi
  [[ $(./viewer) == "$(summary_of logo ../logo.png)" ]] || fail "$recipe: the program holds $(./viewer)"
  [[ $recipe != automake-object-recipe || ! -e logo.c ]] || fail "$recipe: the object route wrote a definition, logo.c"
  if ((${#compiler[@]} > 0)); then
    make clean > /dev/null
    ccache --zero-stats > /dev/null
    make > make.log 2>&1 || fail "$recipe: the build after make clean failed: $(cat make.log)"
    hits=$(($(ccache_count direct_cache_hit) + $(ccache_count preprocessed_cache_hit)))
    [[ $hits == 2 && $(ccache_count cache_miss) == 0 ]] ||
      fail "$recipe: ccache served $hits of the 2 compiles, $(ccache_count cache_miss) missed"
  fi
  make distcheck > distcheck.log 2>&1 || fail "$recipe: make distcheck failed: $(tail -n 30 distcheck.log)"
done

((failures == 0)) || exit 1
echo "automake recipes: all checks passed"
