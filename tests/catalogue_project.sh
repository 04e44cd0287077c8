#!/usr/bin/env bash
# datatools_add_catalogue in a user's project (tests/catalogue_project),
# through one generator, by the object route and the text route: C99 and
# C++17 programs find every file with its bytes and hash (against the files
# and sha256sum), miss an absent name and list a folder. A second build does
# nothing; a changed, an added and a removed file each remake the catalogue
# on the next build.
#   tests/catalogue_project.sh Ninja|"Unix Makefiles" BUILD    (BUILD: a datatools build folder)
set -euo pipefail
generator=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

if [[ $generator == Ninja ]] && ! command -v ninja > /dev/null; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: ninja is required here"; exit 1; }
  echo "skipped: ninja is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

make_site() {
  rm -rf "$work/src/site"
  mkdir -p "$work/src/site/web/deep" "$work/src/site/fonts"
  printf '<html>hello</html>\n' > "$work/src/site/index.html"
  printf 'console.log(1);' > "$work/src/site/web/app.js"
  : > "$work/src/site/web/empty"
  head -c 70001 /dev/urandom > "$work/src/site/web/deep/model.bin"
  printf 'font' > "$work/src/site/fonts/a b.woff"
}

# What the programs must print: every file's hash as sha256sum gives it, in
# name order, and the files below web/ with their sizes.
check() {
  local folder=$1 want got
  want=$(cd "$work/src/site" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum)
  got=$("$folder/find_c" "$work/src/site") || fail "find_c ended with status $? ($folder)"
  [[ $got == "$want" ]] || fail "find_c read other bytes or hashes ($folder):"$'\n'"$got"$'\n'"wanted:"$'\n'"$want"
  want=$(cd "$work/src/site" && find web -type f -printf '%p %s\n' | LC_ALL=C sort)
  got=$("$folder/find_cxx" web/) || fail "find_cxx ended with status $? ($folder)"
  [[ $got == "$want" ]] || fail "find_cxx listed other files ($folder):"$'\n'"$got"$'\n'"wanted:"$'\n'"$want"
}

# Builds the project; the output of the build in $log.
build_it() {
  log=$(cmake --build "$1" 2>&1) || fail "the build failed:"$'\n'"$log"
}

cp -R "$here/catalogue_project" "$work/src"
for route in OBJECT TEXT; do
  make_site
  folder="$work/build-$route"
  cmake -S "$work/src" -B "$folder" -G "$generator" -DCMAKE_BUILD_TYPE=Release -Ddatatools_DIR="$build" \
    -DROUTE=$route > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure ($route)"; }
  build_it "$folder"
  check "$folder"

  build_it "$folder"
  [[ $log != *Embedding* ]] || fail "a second build ran a step ($route):"$'\n'"$log"
  if [[ $generator == Ninja ]]; then
    # Only the globs' check, which CONFIGURE_DEPENDS runs every time, may be dirty.
    explained=$(ninja -C "$folder" -d explain 2>&1)
    [[ $explained == *"no work to do"* ]] && ! grep 'explain' <<< "$explained" | grep -qv -i 'glob' ||
      fail "an unchanged tree has work ($route):"$'\n'"$explained"
  fi

  # Changed, added, removed: each remakes both catalogues on the next build.
  for change in "printf 'changed' >> web/app.js" "printf 'new' > web/new.txt" "rm index.html"; do
    (cd "$work/src/site" && eval "$change")
    build_it "$folder"
    [[ $(grep -c "Embedding the catalogue site" <<< "$log") == 2 ]] ||
      fail "'$change' did not remake both catalogues ($route):"$'\n'"$log"
    check "$folder"
  done
  echo "catalogue, ROUTE $route, $generator: every file found, no-op and remade as it should"
done
