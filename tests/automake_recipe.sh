#!/usr/bin/env bash
# The Automake recipes of docs/build-systems.md (the text route and the object route), as
# printed, in a project of their own: a VPATH build whose program holds the
# input's bytes (by the object route with no definition written), then make
# distcheck (a read-only source folder, install, uninstall, distclean leaving
# no file behind). The text route's build uses
# CC='ccache cc', and a second build after make clean takes both compiles,
# the definition's included, from ccache's cache. The catalogue recipe
# likewise, its program finding every file, remade for a changed, an added
# and a removed file.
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

# The catalogue recipe (the text route) as printed: a VPATH build whose
# program finds every file with its bytes and hash, a changed, an added and
# a removed file each remaking the catalogue, then make distcheck.
recipe=automake-catalogue-recipe
project=$scratch/$recipe
mkdir -p "$project/build" "$project/site/web"
cd "$project"
sed -n "/^<!-- $recipe -->\$/,/^\`\`\`\$/p" "$doc" | sed '1,2d;$d' > Makefile.am
grep -q '^BUILT_SOURCES = site.h$' Makefile.am || { echo "FAILED: no $recipe found in $doc"; exit 1; }
cat > configure.ac << 'EOF'
AC_INIT([viewer], [1.0])
AM_INIT_AUTOMAKE([foreign -Wall -Werror])
AC_PROG_CC
AC_CONFIG_FILES([Makefile])
AC_OUTPUT
EOF
cp "$(dirname "$doc")/../tests/catalogue_project/find.c" main.c
printf '<html>hello</html>\n' > site/index.html
printf 'console.log(1);' > site/web/app.js
perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 70000' > site/web/logo.png
# The interface's headers, as an install's include folder gives them; the
# environment carries them into distcheck's own configure too.
CPPFLAGS="-I$(cd "$(dirname "$doc")/../catalogue/include" && pwd)"
export CPPFLAGS
expect_site() {  # stage
  local want got
  want=$(cd "$project/site" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum)
  got=$(./viewer "$project/site" 2>&1) || fail "$recipe, $1: the program ended with status $?"
  [[ $got == "$want" ]] || fail "$recipe, $1: the program found:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}
if ! autoreconf -i > autoreconf.log 2>&1; then
  fail "$recipe: autoreconf failed: $(cat autoreconf.log)"
else
  cd build
  if ! { ../configure && make; } > make.log 2>&1; then
    fail "$recipe: the VPATH build failed: $(cat make.log)"
  else
    expect_site "first build"
    for change in "printf 'more' >> site/web/app.js" \
      "printf 'new' > site/new.txt && sed 's|^SITE = .*|& site/new.txt|' Makefile.am > Makefile.new && mv Makefile.new Makefile.am" \
      "rm site/index.html && sed 's|^SITE = site/index.html |SITE = |' Makefile.am > Makefile.new && mv Makefile.new Makefile.am"; do
      sleep 1  # a change within the second of the last build must still be newer
      (cd "$project" && eval "$change")
      make > make.log 2>&1 || { fail "$recipe, $change: make failed: $(cat make.log)"; continue; }
      expect_site "$change"
      grep -q 'catalogue site.c site$' make.log || fail "$recipe: '$change' did not remake the catalogue"
    done
    make distcheck > distcheck.log 2>&1 || fail "$recipe: make distcheck failed: $(tail -n 30 distcheck.log)"
  fi
fi

((failures == 0)) || exit 1
echo "automake recipes: all checks passed"
