#!/usr/bin/env bash
# The Meson recipe of docs/build-systems.md against an install of datatools in PREFIX, its
# programs found on the PATH, in a build folder reached through a symbolic
# link and set up with -Dwarning_level=3 -Dwerror=true. As printed: the right bytes in the program, no work in a
# second build, a changed input embedded again, and an input above 65535 bytes embedded whole;
# by the object recipe, no definition in the build folder.
# The object recipe for RISC-V
# from a cross file whose c_args say soft float, then with -Dc_args for
# double float: the template follows each time and the program links. Then
# the recipe's step for a
# file of every awkward name Meson and Ninja carry, in a folder whose name
# holds them all, and for one in a subfolder whose name holds every byte a
# folder of generated files can: touched inputs run their steps and compile
# no source that includes an unchanged header, inputs of another size change
# the program, deleted outputs are made again. Last, the catalogue recipe:
# every file found with its bytes and hash, no work in a second build, a
# changed, an added and a removed file each remaking it.
#   tests/meson_project.sh docs/build-systems.md PREFIX
set -euo pipefail
doc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
prefix=$(realpath -m "$2")

if ! command -v meson > /dev/null; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: meson is required here"; exit 1; }
  echo "skipped: meson is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

[[ -x $prefix/bin/datatools-run ]] || { echo "FAILED: no install of datatools in '$prefix'"; exit 1; }
export PATH=$prefix/bin:$PATH
sed -n '/^<!-- meson-recipe -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$work/recipe.meson"
grep -q "custom_target('logo'" "$work/recipe.meson" || { echo "FAILED: no recipe found in $doc"; exit 1; }
sed -n '/^<!-- meson-object-recipe -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$work/object-recipe.meson"
grep -q "'object', '@INPUT0@'" "$work/object-recipe.meson" || { echo "FAILED: no object recipe found in $doc"; exit 1; }
sed -n '/^<!-- meson-catalogue-recipe -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$work/catalogue-recipe.meson"
grep -q "'catalogue'" "$work/catalogue-recipe.meson" || { echo "FAILED: no catalogue recipe found in $doc"; exit 1; }
sed -n '/^<!-- template-source -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$work/datatools_template.c"
# The docs give the template's source as the CMake package installs it.
cmp -s "$work/datatools_template.c" "$(dirname "$doc")/../cmake/datatools_template.c" ||
  { echo "FAILED: the template source in $doc is not cmake/datatools_template.c"; exit 1; }

write_main() {  # folder arrays...
  local folder=$1
  shift
  {
    echo '#include <stdio.h>'
    printf '#include "%s.h"\n' "$@"
    echo 'static void show(const char* name, const char* bytes, unsigned size)'
    echo '{'
    echo '    unsigned sum = 0;'
    echo '    for (unsigned i = 0; i < size; ++i)'
    echo '        sum += (unsigned char)bytes[i];'
    echo '    printf("%s %u %u\n", name, size, sum);'
    echo '}'
    echo 'int main(void)'
    echo '{'
    for array in "$@"; do echo "    show(\"$array\", $array, sizeof $array);"; done
    echo '    return 0;'
    echo '}'
  } > "$folder/main.c"
}
summary_of() {  # name file
  printf '%s %s %s' "$1" "$(wc -c < "$2")" "$(od -An -tu1 -v "$2" | awk '{for (i = 1; i <= NF; ++i) s += $i} END {print s + 0}')"
}
# Sets up source folder $1 in a build folder reached through a link.
set_up() {  # source build [meson options...]
  mkdir "$2.real" && ln -s "$(basename "$2").real" "$2"
  (cd "$1" && meson setup -Dwarning_level=3 -Dwerror=true "${@:3}" "$2" > "$work/setup.log" 2>&1) ||
    { cat "$work/setup.log"; fail "meson setup of $1"; return 1; }
}
build_all() {  # build stage
  ninja -C "$1" > "$work/build.log" 2>&1 || { fail "$2: build failed: $(cat "$work/build.log")"; return 1; }
}
nothing_left() {  # build stage
  build_all "$1" "after $2" && grep -q "no work to do" "$work/build.log" ||
    fail "after $2, a build of an unchanged tree did work: $(cat "$work/build.log")"
}
expect_program() {  # build stage expected
  local got
  got=$("$1/viewer" 2>&1) || true
  [[ $got == "$3" ]] || fail "$2: the program holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$3"
}

# Each recipe as printed: the text route and the object route.
for recipe in recipe object-recipe; do
mkdir "$work/src-$recipe"
{ echo "project('viewer', 'c')"; cat "$work/$recipe.meson"; } > "$work/src-$recipe/meson.build"
[[ $recipe == recipe ]] || cp "$work/datatools_template.c" "$work/src-$recipe/"
write_main "$work/src-$recipe" logo
printf 'A\n\377' > "$work/src-$recipe/logo.png"
if set_up "$work/src-$recipe" "$work/build-$recipe"; then
  build_all "$work/build-$recipe" "first build" && expect_program "$work/build-$recipe" "first build" "$(summary_of logo "$work/src-$recipe/logo.png")"
  nothing_left "$work/build-$recipe" "the first build"
  printf 'AB' > "$work/src-$recipe/logo.png"
  build_all "$work/build-$recipe" "a changed input" && expect_program "$work/build-$recipe" "a changed input" "$(summary_of logo "$work/src-$recipe/logo.png")"
  nothing_left "$work/build-$recipe" "a changed input"
  # Above mkarray's own limit of 65535 bytes: the step makes the array by pieces.
  perl -e 'print "x" x 65536' > "$work/src-$recipe/logo.png"
  build_all "$work/build-$recipe" "65536 bytes" && expect_program "$work/build-$recipe" "65536 bytes" "$(summary_of logo "$work/src-$recipe/logo.png")"
  nothing_left "$work/build-$recipe" "65536 bytes"
  # The object recipe's step writes the object alone.
  [[ $recipe == recipe || -z $(find "$work/build-$recipe.real" -name logo.c) ]] ||
    fail "the object recipe wrote a definition: $(find "$work/build-$recipe.real" -name logo.c)"
fi
done

# The object recipe for RISC-V, with clang and ld.lld, for a program without
# a C library: the float ABI from the cross file's c_args, then from
# -Dc_args. lld refuses to link objects of two float ABIs.
float_abi_of() {  # object
  readelf -h "$1" | sed -n 's/.*, \([a-z]*-float\) ABI$/\1/p'
}
if command -v ld.lld > /dev/null && clang --target=riscv64-linux-gnu -c -o /dev/null -x c /dev/null 2> /dev/null; then
  src=$work/src-riscv
  mkdir "$src"
  { echo "project('viewer', 'c')"; cat "$work/object-recipe.meson"; } > "$src/meson.build"
  cp "$work/datatools_template.c" "$src/"
  printf 'ABC' > "$src/logo.png"
  printf '#include "logo.h"\nvoid _start(void);\nvoid _start(void) { for (;;) (void)logo[sizeof logo - 1]; }\n' > "$src/main.c"
  cat > "$work/riscv64.ini" << 'EOF'
[binaries]
c = ['clang', '--target=riscv64-linux-gnu']
ar = 'llvm-ar'

[built-in options]
c_args = ['-mabi=lp64']
c_link_args = ['-nostdlib', '-static', '-fuse-ld=lld']

[host_machine]
system = 'linux'
cpu_family = 'riscv64'
cpu = 'riscv64'
endian = 'little'
EOF
  if set_up "$src" "$work/build-riscv" --cross-file "$work/riscv64.ini"; then
    build_all "$work/build-riscv" "riscv64, the cross file's c_args" &&
      [[ $(float_abi_of "$work/build-riscv/logo.o") == soft-float ]] ||
      fail "riscv64, the cross file's c_args: the object is $(float_abi_of "$work/build-riscv/logo.o")"
    meson configure -Dc_args=-mabi=lp64d "$work/build-riscv" > "$work/setup.log" 2>&1 || fail "meson configure: $(cat "$work/setup.log")"
    build_all "$work/build-riscv" "riscv64, -Dc_args" &&
      [[ $(float_abi_of "$work/build-riscv/viewer") == double-float ]] ||
      fail "riscv64, -Dc_args: the program is $(float_abi_of "$work/build-riscv/viewer")"
  fi
elif [[ -n ${DATATOOLS_REQUIRE_PROGRAMS:-} ]]; then
  fail "clang for riscv64 and ld.lld are required here"
fi

# Every awkward name: the bytes of an input's name (all in one folder's name
# too), and those of a folder of generated files.
names=('a b' 'a#b' 'a$b' 'a;b' "it's" 'a"b' 'r&d' 'a:b' 'a=b' 'a%b' 'a[1]' 'ロゴ')
inputs="f ;#\$'\"&:=%[1]ロゴ" outputs="d #\$:=%[1]ロゴ"
meson_string() {  # a quoted Meson string
  local text=${1//\\/\\\\}
  printf "'%s'" "${text//\'/\\\'}"
}
src=$work/names
mkdir -p "$src/$inputs" "$src/$outputs"
printf 'decoy' > "$src/$inputs/a1"  # what "a[1]" matches as a pattern
# The recipe's lines for one array, named name, from input.
array_lines() {  # name input
  sed -e "s/'logo.png'/$(meson_string "$2" | sed 's/[\\/&]/\\&/g')/" -e "s/logo/$1/g" "$work/recipe.meson" |
    grep -v "^datatools_run = \|^executable("
}
{
  echo "project('viewer', 'c')"
  echo "datatools_run = find_program('datatools-run')"
  arrays=() libraries=() headers=()
  for index in "${!names[@]}"; do
    printf 'in%s' "$index" > "$src/$inputs/${names[index]}"
    array_lines "a$index" "$inputs/${names[index]}"
    arrays+=("a$index") libraries+=("a${index}_array") headers+=("a$index[1]")
  done
  printf 'dir' > "$src/$outputs/in.bin"
  array_lines dir in.bin > "$src/$outputs/meson.build"
  echo "subdir($(meson_string "$outputs"))"
  arrays+=(dir) libraries+=(dir_array) headers+=("dir[1]")
  echo "executable('viewer', 'main.c', $(IFS=,; echo "${headers[*]}"), link_with : [$(IFS=,; echo "${libraries[*]}")])"
} > "$src/meson.build"
write_main "$src" "${arrays[@]}"
expected() {
  local index
  for index in "${!names[@]}"; do summary_of "a$index" "$src/$inputs/${names[index]}" && echo; done
  summary_of dir "$src/$outputs/in.bin"
}
if set_up "$src" "$work/names-build"; then
  build=$work/names-build
  build_all "$build" "awkward names" && expect_program "$build" "awkward names" "$(expected)"
  nothing_left "$build" "awkward names"

  touch "$src/$inputs"/* "$src/$outputs/in.bin"
  if build_all "$build" "touched inputs"; then
    [[ $(grep -c "Generating" "$work/build.log") == "${#arrays[@]}" ]] ||
      fail "touched inputs: not every step ran: $(cat "$work/build.log")"
    ! grep -q "main.c.o" "$work/build.log" || fail "touched inputs: main.c compiled again, though no header changed"
  fi
  nothing_left "$build" "touched inputs"

  for file in "$src/$inputs"/* "$src/$outputs/in.bin"; do printf 'more' >> "$file"; done
  build_all "$build" "inputs of another size" && expect_program "$build" "inputs of another size" "$(expected)"
  nothing_left "$build" "inputs of another size"

  rm "$build"/a*.[ch] "$build/$outputs"/dir.[ch]
  build_all "$build" "deleted outputs" && expect_program "$build" "deleted outputs" "$(expected)"
  nothing_left "$build" "deleted outputs"
fi

# The catalogue recipe as printed: every file found with its bytes and hash
# (against the files and sha256sum), no work in a second build, and a
# changed, an added and a removed file each remaking the catalogue.
src=$work/src-catalogue
build=$work/build-catalogue
mkdir -p "$src/site/web"
{ echo "project('viewer', 'c')"; cat "$work/catalogue-recipe.meson"; } > "$src/meson.build"
cp "$work/datatools_template.c" "$src/"
cp "$(dirname "$doc")/../tests/catalogue_project/find.c" "$src/main.c"
printf '<html>hello</html>\n' > "$src/site/index.html"
printf 'console.log(1);' > "$src/site/web/app.js"
perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 70000' > "$src/site/web/logo.png"
expect_site() {  # stage
  local want got
  want=$(cd "$src/site" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum)
  got=$("$build/viewer" "$src/site" 2>&1) || fail "catalogue, $1: the program ended with status $?"
  [[ $got == "$want" ]] || fail "catalogue, $1: the program found:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}
if set_up "$src" "$build" "-Dc_args=-I$prefix/include"; then
  build_all "$build" "catalogue, first build" && expect_site "first build"
  nothing_left "$build" "the catalogue's first build"
  for change in "printf 'more' >> site/web/app.js" \
    "printf 'new' > site/new.txt && sed \"s|^site_files = files(|&'site/new.txt', |\" meson.build > meson.new && mv meson.new meson.build" \
    "rm site/index.html && sed \"s|'site/index.html', ||\" meson.build > meson.new && mv meson.new meson.build"; do
    (cd "$src" && eval "$change")
    build_all "$build" "catalogue, $change" && expect_site "$change"
    grep -q "Generating.* site" "$work/build.log" || fail "catalogue: '$change' did not remake it: $(cat "$work/build.log")"
    nothing_left "$build" "catalogue, $change"
  done
fi

((failures == 0)) || exit 1
echo "meson project: both recipes and the catalogue recipe as printed, the object recipe for riscv64 with the cross file's c_args and -Dc_args, and ${#names[@]} awkward names and a folder of generated files: ok"
