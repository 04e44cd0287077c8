#!/usr/bin/env bash
# The README's Make recipes (the text route and the object route), as printed, under GNU make as it comes, under
# .POSIX: and with -j8, and under BSD make (bmake). In one make each time: the
# program holds the input; an input of another size gives a new program; a
# deleted header or definition is made again; a too large input fails with
# the English line, and fails the next make too; an unchanged tree is left as
# it is. Then, under GNU make (with -j8) and bmake, the recipe's rules for a
# file of every awkward name that make can carry, in one program: touched
# inputs run their steps, inputs of another size change the program, deleted
# outputs are made again. Everything runs in a folder whose path holds
# awkward bytes.
#   tests/make_recipe.sh README DATATOOLS_RUN     (mkarray beside it)
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
run=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

makes=(gnu posix j8)
if command -v bmake > /dev/null; then
  makes+=(bmake)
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
sed -n '/^<!-- make-recipe -->$/,/^```$/p' "$readme" | sed '1,2d;$d' > "$scratch/recipe.mk"
grep -q '^logo.c logo.h &: logo.png$' "$scratch/recipe.mk" || { echo "FAILED: no recipe found in $readme"; exit 1; }
sed -n '/^<!-- make-object-recipe -->$/,/^```$/p' "$readme" | sed '1,2d;$d' > "$scratch/object-recipe.mk"
grep -q '^logo.o logo.c logo.h &: logo.png datatools-template.o$' "$scratch/object-recipe.mk" ||
  { echo "FAILED: no object recipe found in $readme"; exit 1; }
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

make_command() {  # kind -> the command line
  case $1 in
  gnu | posix) echo make ;;
  j8) echo "make -j8" ;;
  bmake) echo bmake ;;
  esac
}
run_make() {  # kind stage
  $(make_command "$1") DATATOOLS_RUN="$run" > make.log 2>&1 || { fail "$1, $2: make failed: $(cat make.log)"; return 1; }
}
# An unchanged tree: make would run nothing.
left_alone() {  # kind stage
  local planned
  # bmake warns that the target "&" of several grouped rules has several scripts.
  planned=$($(make_command "$1") -n DATATOOLS_RUN="$run" 2>&1 |
    grep -v 'up to date\|Nothing to be done\|script for target "&"\|script for "&" defined here' || true)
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
  # By the object route the program is made from logo.o: the definition is the step's record, which no rule needs.
  outputs=(logo.h logo.c)
  [[ $recipe == recipe ]] || outputs=(logo.h logo.o)
  write_main logo
  printf 'A\n\377' > logo.png
  run_make "$kind" "first make" && expect_program "$kind" "first make" "$(summary_of logo logo.png)"
  left_alone "$kind" "the first make"

  age_files
  printf 'ABCD' > logo.png
  run_make "$kind" "an input of another size" && expect_program "$kind" "a new size" "$(summary_of logo logo.png)"
  left_alone "$kind" "a new size"

  for deleted in "${outputs[@]}"; do
    rm "$deleted"
    run_make "$kind" "$deleted deleted" && [[ -f $deleted ]] || fail "$kind: $deleted was not made again"
    left_alone "$kind" "$deleted deleted"
  done
  expect_program "$kind" "deleted outputs" "$(summary_of logo logo.png)"

  age_files
  perl -e 'print "x" x 65536' > logo.png
  for attempt in 1 2; do
    if $(make_command "$kind") DATATOOLS_RUN="$run" > make.log 2>&1; then fail "$kind: a too large input made (attempt $attempt)"; fi
    grep -q "^mkarray: too large: input 'logo.png', output 'logo.c'$" make.log ||
      fail "$kind: no English line (attempt $attempt): $(cat make.log)"
  done
done
done

# A name in the rules as this make reads it (escaped) and in the commands as
# the shell reads it (quoted, with $ for make).
escaped() {  # kind name
  local name=$2
  name=${name//#/\\#}
  if [[ $1 != bmake ]]; then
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
for kind in j8 bmake; do
  [[ " ${makes[*]} " == *" $kind "* ]] || continue
  case $kind in
  j8) names=('a b' 'a#b' 'a$b' "it's" 'a"b' 'r&d' 'a:b' 'a%b' 'a\b' 'ロゴ') ;;
  bmake) names=('a#b' "it's" 'a"b' 'r&d' 'a=b' 'a%b' 'a[1]' 'a\b' 'ロゴ') ;;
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

((failures == 0)) || exit 1
echo "make recipes (text and object routes): as printed under ${makes[*]}; every awkward name each make can carry: ok"
