#!/usr/bin/env bash
# The Make recipes of docs/build-systems.md (the text route and the object route, whose
# template is compiled from the template source printed there), as printed, under
# GNU make as it comes, under .POSIX: and with -j8, and under BSD make
# (bmake) with -j8. In one make each time: the program holds the input; an
# input of another size gives a new program; an input of the same size keeps the
# header's text, dated like the input; a deleted header, definition or object
# is made again; an input of 200,000 bytes, above mkarray's own limit, is
# embedded whole; an unchanged tree is left as it is; the object recipe
# writes no definition. Then clean builds
# of the step's files under make -j8 and bmake -j8, none failing and none
# running two steps at once (each step held open to show it), and
# the object recipe for RISC-V soft float, whose CFLAGS the template must
# take for the program to link. Then, under GNU make and bmake, both -j8,
# the recipe's rules for a file of every awkward name that make can carry, in
# one program: touched inputs run their steps, inputs of another size change
# the program, deleted outputs are made again. Everything runs in a folder
# whose path holds awkward bytes. Last, the catalogue recipe under each
# make: every file found with its bytes and hash, an unchanged tree left
# alone, a changed, an added and a removed file each remaking it.
#   tests/make_recipe.sh docs/build-systems.md DATATOOLS_RUN     (mkarray beside it)
set -euo pipefail
doc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
run=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

makes=(gnu posix j8)
if command -v bmake > /dev/null; then
  makes+=(bmake-j8)
elif [[ -n ${DATATOOLS_REQUIRE_PROGRAMS:-} ]]; then
  echo "FAILED: bmake is required here"
  exit 1
else
  echo "bmake is not installed: the recipe is tried under GNU make alone"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
top="$scratch/it's R&D; a:b=\$#%[1] ロゴ"
mkdir -p "$top"
# The fenced block after each marker line, as it stands: the text route and the object route.
sed -n '/^<!-- make-recipe -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$scratch/recipe.mk"
grep -q '^logo.h: logo.png$' "$scratch/recipe.mk" || { echo "FAILED: no recipe found in $doc"; exit 1; }
sed -n '/^<!-- make-object-recipe -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$scratch/object-recipe.mk"
grep -q '^logo.h: logo.png datatools_template.o$' "$scratch/object-recipe.mk" ||
  { echo "FAILED: no object recipe found in $doc"; exit 1; }
sed -n '/^<!-- template-source -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$scratch/datatools_template.c"
# The docs give the template's source as the CMake package installs it.
cmp -s "$scratch/datatools_template.c" "$(dirname "$doc")/../cmake/datatools_template.c" ||
  { echo "FAILED: the template source in $doc is not cmake/datatools_template.c"; exit 1; }
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

make_command() {  # kind -> the command line
  case $1 in
  gnu | posix) echo make ;;
  j8) echo "make -j8" ;;
  bmake-j8) echo "bmake -j8" ;;
  esac
}
run_make() {  # kind stage
  $(make_command "$1") DATATOOLS_RUN="$run" > make.log 2>&1 || { fail "$1, $2: make failed: $(cat make.log)"; return 1; }
}
# An unchanged tree: make would run nothing.
left_alone() {  # kind stage
  local planned
  # bmake -j names each target it looks at: "--- .MAIN ---".
  planned=$($(make_command "$1") -n DATATOOLS_RUN="$run" 2>&1 | grep -v 'up to date\|Nothing to be done\|^--- .* ---$' || true)
  [[ -z $planned ]] || fail "$1, after $2: an unchanged tree would run: $planned"
}
# Every file one second older: bmake tells times apart by the second, and a
# change made within the second of the last build must still be newer.
age_files() {
  touch -d "@$(($(date +%s) - 2))" ./*
}
# What the program holds, as "name size sum" lines.
expect_program() {  # kind stage expected
  local got
  got=$(./viewer 2>&1) || true
  [[ $got == "$3" ]] || fail "$1, $2: the program holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$3"
}
summary_of() {  # name file
  printf '%s %s %s' "$1" "$(wc -c < "$2")" "$(od -An -tu1 -v "$2" | awk '{for (i = 1; i <= NF; ++i) s += $i} END {print s + 0}')"
}
write_main() {  # arrays...
  {
    echo '#include <stdio.h>'
    printf '#include "%s.h"\n' "$@"
    echo 'static void show(const char* name, const char* bytes, unsigned size)'
    echo '{ unsigned sum = 0; for (unsigned i = 0; i < size; ++i) sum += (unsigned char)bytes[i]; printf("%s %u %u\n", name, size, sum); }'
    echo 'int main(void) {'
    for array in "$@"; do echo "    show(\"$array\", $array, sizeof $array);"; done
    echo '    return 0; }'
  } > main.c
}

# Each recipe as printed.
for recipe in recipe object-recipe; do
for kind in "${makes[@]}"; do
  mkdir "$top/$recipe-$kind" && cd "$top/$recipe-$kind"
  { [[ $kind != posix ]] || printf '.POSIX:\n'; cat "$scratch/$recipe.mk"; } > Makefile
  # By the object route the step writes logo.o itself, and no definition.
  outputs=(logo.h logo.c logo.o)
  if [[ $recipe == object-recipe ]]; then
    outputs=(logo.h logo.o)
    cp "$scratch/datatools_template.c" .
  fi
  write_main logo
  printf 'A\n\377' > logo.png
  run_make "$kind" "first make" && expect_program "$kind" "first make" "$(summary_of logo logo.png)"
  left_alone "$kind" "the first make"

  age_files
  printf 'ABCD' > logo.png
  run_make "$kind" "an input of another size" && expect_program "$kind" "a new size" "$(summary_of logo logo.png)"
  left_alone "$kind" "a new size"

  age_files
  cp logo.h "$scratch/logo.h.before"
  printf 'WXYZ' > logo.png
  run_make "$kind" "an input of the same size" && expect_program "$kind" "the same size" "$(summary_of logo logo.png)"
  cmp -s logo.h "$scratch/logo.h.before" || fail "$kind: the same size changed the header's text"
  [[ ! logo.h -nt logo.png && ! logo.png -nt logo.h ]] || fail "$kind: an unchanged header is not dated like the input"
  left_alone "$kind" "the same size"

  # Aged first, so that a file made again is newer than what depends on it, even by bmake's whole seconds.
  for deleted in "${outputs[@]}"; do
    age_files
    rm "$deleted"
    run_make "$kind" "$deleted deleted" && [[ -f $deleted ]] || fail "$kind: $deleted was not made again"
    left_alone "$kind" "$deleted deleted"
  done
  expect_program "$kind" "deleted outputs" "$(summary_of logo logo.png)"

  # Above mkarray's own limit of 65535 bytes: the step makes the array by
  # pieces, whichever make runs the rules, so one make tries it (the text
  # route's compile of it costs seconds).
  if [[ $kind == gnu ]]; then
    age_files
    perl -e 'srand(5); print map { chr(int(rand(256))) } 1 .. 200000' > logo.png
    run_make "$kind" "a 200,000-byte input" && expect_program "$kind" "200,000 bytes" "$(summary_of logo logo.png)"
    left_alone "$kind" "200,000 bytes"
  fi
  [[ $recipe != object-recipe || ! -e logo.c ]] || fail "$kind: the object recipe wrote a definition, logo.c"
done
done

# Clean parallel builds of what the program needs from the step (the header,
# and the definition or the object) under each make, of a 60000-byte input: a
# recipe that runs the step in two jobs at once fails some of them, or leaves
# files other than a serial build's. At the tool's own pace that shows by
# chance: a rule with two targets, which both makes run twice at once, failed
# 2 of 20 rounds under make -j8 and 4 of 20 under bmake -j8. So the step is
# first run by a stand-in that holds it open a fifth of a second and notes any
# step that starts meanwhile, which shows two at once in any round (the
# stand-in is shown to catch that rule), so one such round is enough; then five
# rounds at the tool's own pace, where the files must still be the serial
# build's. The template is compiled once.
printf -v quoted_run '%q' "$run"
cat > "$scratch/held-run" << EOF
#!/usr/bin/env bash
if mkdir "$scratch/open" 2> /dev/null; then
  sleep 0.2
  status=0
  $quoted_run "\$@" || status=\$?
  rmdir "$scratch/open"
  exit \$status
fi
echo "\$*" >> "$scratch/overlaps"
exec $quoted_run "\$@"
EOF
chmod +x "$scratch/held-run"

mkdir "$top/two-targets" && cd "$top/two-targets"
printf 'logo.h logo.c: logo.png\n\t$(DATATOOLS_RUN) --header logo.h mkarray logo.png logo.c logo\n' > Makefile
printf 'A' > logo.png
# Up to three tries: on a loaded machine make may start the second job late.
for kind in j8 bmake-j8; do
  [[ " ${makes[*]} " == *" $kind "* ]] || continue
  for _ in 1 2 3; do
    rm -f logo.h logo.c "$scratch/overlaps"
    $(make_command "$kind") DATATOOLS_RUN="$scratch/held-run" logo.h logo.c > make.log 2>&1 || true
    [[ ! -s $scratch/overlaps ]] || break
  done
  [[ -s $scratch/overlaps ]] || fail "$kind: the stand-in saw no two steps at once in a rule with two targets"
done

# One clean build of the step's files; fails when make fails or the files are not the serial build's.
clean_build() {  # kind datatools-run round
  rm -f logo.h logo.c logo.o
  if ! $(make_command "$1") DATATOOLS_RUN="$2" "${step_files[@]}" > make.log 2>&1; then
    echo "$1, $3: $(cat make.log)" >&2
    return 1
  fi
  for file in "${step_files[@]}"; do
    cmp -s "$file" "serial/$file" || { echo "$1, $3: $file differs" >&2 && return 1; }
  done
}
for recipe in recipe object-recipe; do
  mkdir "$top/$recipe-loop" && cd "$top/$recipe-loop"
  cp "$scratch/$recipe.mk" Makefile
  step_files=(logo.h logo.c)
  if [[ $recipe == object-recipe ]]; then
    step_files=(logo.h logo.o)
    cp "$scratch/datatools_template.c" .
    make datatools_template.o > make.log 2>&1 || fail "$recipe: the template: $(cat make.log)"
    touch -d "@$(($(date +%s) - 2))" datatools_template.c datatools_template.o
  fi
  perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 60000' > logo.png
  make DATATOOLS_RUN="$run" "${step_files[@]}" > make.log 2>&1 || fail "$recipe: the serial build: $(cat make.log)"
  mkdir serial && cp "${step_files[@]}" serial/
  for kind in j8 bmake-j8; do
    [[ " ${makes[*]} " == *" $kind "* ]] || continue
    failed=0
    rm -f "$scratch/overlaps"
    clean_build "$kind" "$scratch/held-run" "the held round" || failed=$((failed + 1))
    [[ ! -s $scratch/overlaps ]] ||
      fail "$recipe under $(make_command "$kind"): two steps at once: $(cat "$scratch/overlaps")"
    for round in $(seq 5); do
      clean_build "$kind" "$run" "round $round" || failed=$((failed + 1))
    done
    ((failed == 0)) || fail "$recipe under $(make_command "$kind"): $failed of 6 clean builds failed"
  done
done

# The template takes the program's CFLAGS: RISC-V soft float, a program
# without a C library, linked by lld, which refuses to mix float ABIs.
if command -v ld.lld > /dev/null && clang --target=riscv64-linux-gnu -c -o /dev/null -x c /dev/null 2> /dev/null; then
  mkdir "$top/object-recipe-riscv" && cd "$top/object-recipe-riscv"
  cp "$scratch/object-recipe.mk" Makefile
  cp "$scratch/datatools_template.c" .
  printf 'ABC' > logo.png
  printf '#include "logo.h"\nvoid _start(void) { for (;;) (void)logo[sizeof logo - 1]; }\n' > main.c
  if make -j8 DATATOOLS_RUN="$run" CC='clang --target=riscv64-linux-gnu' CFLAGS=-mabi=lp64 \
    LDFLAGS='-nostdlib -static -fuse-ld=lld' > make.log 2>&1; then
    readelf -h logo.o | grep -q 'soft-float ABI' || fail "riscv64: the object is not soft float: $(readelf -h logo.o)"
    [[ ! -e logo.c ]] || fail "riscv64: the object recipe wrote a definition, logo.c"
  else
    fail "riscv64 soft float: $(cat make.log)"
  fi
elif [[ -n ${DATATOOLS_REQUIRE_PROGRAMS:-} ]]; then
  fail "clang for riscv64 and ld.lld are required here"
fi

# A name in the rules as this make reads it (escaped) and in the commands as
# the shell reads it (quoted, with $ for make).
escaped() {  # kind name
  local name=$2
  name=${name//#/\\#}
  if [[ $1 != bmake* ]]; then
    name=${name// /\\ } name=${name//:/\\:} name=${name//\$/\$\$}
  else
    name=${name//[/\\[} name=${name//]/\\]}
  fi
  printf '%s' "$name"
}
quoted() {  # name
  local name="'${1//\'/\'\\\'\'}'"
  printf '%s' "${name//\$/\$\$}"
}

# Every awkward name each make can carry, embedded in one program by the
# recipe's own rules for the definition and the header.
array_rules=$(sed -n '/^# The definition is generated/,$p' "$scratch/recipe.mk")
for kind in j8 bmake-j8; do
  [[ " ${makes[*]} " == *" $kind "* ]] || continue
  case $kind in
  j8) names=('a b' 'a#b' 'a$b' "it's" 'a"b' 'r&d' 'a:b' 'a%b' 'a\b' 'ロゴ') ;;
  bmake-j8) names=('a#b' "it's" 'a"b' 'r&d' 'a=b' 'a%b' 'a[1]' 'a\b' 'ロゴ') ;;
  esac
  mkdir "$top/names-$kind" && cd "$top/names-$kind"
  printf 'decoy' > a1  # what "a[1]" matches as a pattern
  arrays=() objects="main.o"
  for index in "${!names[@]}"; do
    arrays+=("a$index") objects+=" a$index.o"
    printf 'in%s' "$index" > "${names[index]}"
  done
  {
    printf 'DATATOOLS_RUN = datatools-run\n\nviewer: %s\n\t$(CC) $(LDFLAGS) -o viewer %s\n\n' "$objects" "$objects"
    printf 'main.o: main.c %s\n\t$(CC) $(CFLAGS) -c main.c\n' "${arrays[*]/%/.h}"
    for index in "${!names[@]}"; do
      while IFS= read -r line; do
        if [[ $line == $'\t'* ]]; then
          line=${line//logo.png/"$(quoted "${names[index]}")"}
        else
          line=${line//logo.png/"$(escaped "$kind" "${names[index]}")"}
        fi
        printf '%s\n' "${line//logo/a$index}"
      done <<< $'\n'"$array_rules"
    done
  } > Makefile
  write_main "${arrays[@]}"
  expected() {
    local index
    for index in "${!names[@]}"; do summary_of "a$index" "${names[index]}" && echo; done
  }
  run_make "$kind" "awkward names" && expect_program "$kind" "awkward names" "$(expected)"
  left_alone "$kind" "awkward names"

  age_files
  touch -- "${names[@]}"
  if run_make "$kind" "touched inputs"; then
    for index in "${!names[@]}"; do
      grep -q "mkarray .* a$index\.c a$index\$" make.log || fail "$kind: the touched '${names[index]}' was not embedded again"
    done
  fi
  left_alone "$kind" "touched inputs"

  age_files
  for name in "${names[@]}"; do printf 'more' >> "$name"; done
  run_make "$kind" "inputs of another size" && expect_program "$kind" "inputs of another size" "$(expected)"
  left_alone "$kind" "inputs of another size"

  rm a*.c a*.h
  run_make "$kind" "deleted outputs" && expect_program "$kind" "deleted outputs" "$(expected)"
  left_alone "$kind" "deleted outputs"
done

# The catalogue recipe as printed, under each make: every file found with its
# bytes and hash, an unchanged tree left alone, and a changed, an added and a
# removed file each remaking the catalogue.
sed -n '/^<!-- make-catalogue-recipe -->$/,/^```$/p' "$doc" | sed '1,2d;$d' > "$scratch/catalogue-recipe.mk"
grep -q '^site.h: site.list \$(SITE) datatools_template.o$' "$scratch/catalogue-recipe.mk" ||
  { echo "FAILED: no catalogue recipe found in $doc"; exit 1; }
interface=$(cd "$(dirname "$doc")/../catalogue/include" && pwd)
run_catalogue_make() {  # kind stage
  $(make_command "$1") DATATOOLS_RUN="$run" CPPFLAGS="-I'$interface'" > make.log 2>&1 ||
    { fail "$1, catalogue, $2: make failed: $(cat make.log)"; return 1; }
}
# What the program finds against the files and sha256sum.
expect_site() {  # kind stage
  local want got
  want=$(cd site && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum)
  got=$(./viewer site 2>&1) || fail "$1, catalogue, $2: the program ended with status $?"
  [[ $got == "$want" ]] || fail "$1, catalogue, $2: the program found:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}
catalogue_left_alone() {  # kind stage
  local planned
  planned=$($(make_command "$1") -n DATATOOLS_RUN="$run" CPPFLAGS="-I'$interface'" 2>&1 |
    grep -v 'up to date\|Nothing to be done\|^--- .* ---$' || true)
  [[ -z $planned ]] || fail "$1, catalogue, after $2: an unchanged tree would run: $planned"
}
age_tree() {
  find . -type f -exec touch -d "@$(($(date +%s) - 2))" {} +
}
for kind in "${makes[@]}"; do
  mkdir "$top/catalogue-$kind" && cd "$top/catalogue-$kind"
  { [[ $kind != posix ]] || printf '.POSIX:\n'; cat "$scratch/catalogue-recipe.mk"; } > Makefile
  cp "$scratch/datatools_template.c" .
  cp "$(dirname "$doc")/../tests/catalogue_project/find.c" main.c
  mkdir -p site/web
  printf '<html>hello</html>\n' > site/index.html
  printf 'console.log(1);' > site/web/app.js
  perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 70000' > site/web/logo.png
  run_catalogue_make "$kind" "first make" && expect_site "$kind" "first make"
  catalogue_left_alone "$kind" "the first make"
  for change in "printf 'more' >> site/web/app.js" \
    "printf 'new' > site/new.txt && sed 's|^SITE = .*|& site/new.txt|' Makefile > Makefile.new && mv Makefile.new Makefile" \
    "rm site/index.html && sed 's|^SITE = site/index.html |SITE = |' Makefile > Makefile.new && mv Makefile.new Makefile"; do
    age_tree
    eval "$change"
    run_catalogue_make "$kind" "$change" && expect_site "$kind" "$change"
    grep -q 'catalogue site.o site$' make.log || fail "$kind, catalogue: '$change' did not remake the catalogue"
    catalogue_left_alone "$kind" "$change"
  done
done

((failures == 0)) || exit 1
echo "make recipes (text and object routes, and a catalogue): as printed under ${makes[*]}, 6 clean -j8 builds each (one held), riscv64 soft float; every awkward name each make can carry: ok"
