#!/usr/bin/env bash
# What the real GNU Make and Ninja read from the depfiles datatools-run
# writes. Each name of the table is tried as a step's input and as its
# output; both programs are asked whether work is due: none after the steps,
# and once every input is newer, work for each step whose input is carried.
# A name is carried (read back exactly), left out (an input: the depfile
# lists none, and the build must list the input itself) or refused (an
# output: the step fails with one line and leaves no output). Ninja reads
# the depfiles as CMake's Ninja generator hands them over (matching the
# target with the output) and as Meson does (deps = gcc). The steps run in a
# folder reached through a symbolic link, in a tree whose own folders hold
# the awkward bytes, with absolute paths through the link, as CMake gives them.
#   tests/depfile_readers.sh DATATOOLS_RUN     (mkarray beside it)
set -euo pipefail
run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

for program in ninja make; do
  if ! command -v $program > /dev/null; then
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: $program is required here"; exit 1; }
    echo "skipped: $program is not installed"
    exit 77
  fi
done

# name | as the input | as the output | the byte a refusal names
table=(
  'a b|carried|carried'
  'a#b|carried|carried'
  'a$b|carried|carried'
  'a;b|left out|refused|;'
  "it's|left out|refused|'"
  'a"b|left out|refused|"'
  'r&d|left out|refused|&'
  'a:b|carried|carried'
  'a=b|left out|refused|='
  'a%b|carried|refused|%'
  'a[1]|left out|refused|['
  'a\b|carried|carried'
  'a\ b|carried|carried'
  'a\\ b|carried|carried'
  'x y#z$w:v|carried|carried'
  'a\#b|left out|refused|\'
  'a\|left out|refused|\'
  'ロゴ.bin|carried|carried'
  'lib(m)|left out|refused|)'
  '~x|left out|refused|~'
)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Names in a depfile are taken from the current folder, so the bytes of the
# folders above it never reach one.
top="$scratch/it's R&D; a:b=\$#%[1]"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

quoted() {  # for sh: in single quotes
  printf "'%s'" "${1//\'/\'\\\'\'}"
}
ninja_path() {  # a path in a build statement
  local path=${1//\$/\$\$}
  path=${path// /\$ }
  printf '%s' "${path//:/\$:}"
}

# Enters a new folder through a link, with build.ninja and deps.ninja (the
# two ways Ninja reads a depfile) and a Makefile that includes the depfiles;
# any file make needs and has no rule for is "made" by naming itself, so a
# misread name shows as work due.
enter() {  # folder
  mkdir -p "$top/$1.real" && ln -s "$1.real" "$top/$1" && cd "$top/$1"
  printf 'rule step\n  command = $cmd\n  depfile = $dep\n  description = $desc\n' > build.ninja
  printf 'rule step\n  command = $cmd\n  depfile = $dep\n  deps = gcc\n  description = $desc\n' > deps.ninja
  printf '%%: ; @echo due $@\n' > Makefile
}

# A step that makes output from input (in the current folder), its depfile step<index>.d.
add_step() {  # index input output
  local command
  command="$(quoted "$run") --depfile step$1.d mkarray $(quoted "$PWD/$2") $(quoted "$PWD/$3") arr"
  printf 'build %s: step\n  cmd = %s\n  dep = step%s.d\n  desc = %s\n' "$(ninja_path "$3")" "${command//\$/\$\$}" "$1" \
    "${3//\$/\$\$}" |
    tee -a deps.ninja >> build.ninja
  printf -- '-include step%s.d\n' "$1" >> Makefile
}

# The outputs each reader finds work due for, one per line, sorted; "(error)" when one fails.
due_for() {  # make goals...
  local reader
  for reader in build.ninja deps.ninja; do
    ninja -d keepdepfile -f $reader -n 2>&1 | sed -n 's/^\[[0-9]*\/[0-9]*\] //p' | LC_ALL=C sort ||
      echo "(error)"
  done
  make -r -n -k "$@" 2>&1 | sed -n 's/^echo due //p' | LC_ALL=C sort || echo "(error)"
}

# Runs the steps, checks that nothing is due, makes every input newer and
# checks that exactly the expected outputs are due, for each reader.
check_readers() {  # what inputs expected-due goals...
  local what=$1 inputs=$2 expected=$3 due
  shift 3
  ninja -d keepdepfile -f deps.ninja > steps.log 2>&1 || { fail "$what: a step failed: $(cat steps.log)"; return; }
  ninja > steps.log 2>&1 || { fail "$what: a step failed: $(cat steps.log)"; return; }
  due=$(due_for "$@")
  [[ -z $due ]] || fail "$what: work due right after the steps:"$'\n'"$due"
  eval "touch -d @$(($(date +%s) + 5)) -- $inputs"
  due=$(due_for "$@")
  [[ $due == "$(printf '%s\n%s\n%s' "$expected" "$expected" "$expected")" ]] ||
    fail "$what: once the inputs are newer, work is due for (ninja, ninja deps, make):"$'\n'"$due"$'\n'"expected each time:"$'\n'"$expected"
}

# Each name as an input: carried, or the depfile lists no input.
enter inputs
printf 'decoy' > a1  # what "a[1]" matches as a pattern
inputs="" expected="" goals=()
for index in "${!table[@]}"; do
  IFS='|' read -r name as_input _ <<< "${table[index]}"
  printf 'A' > "$name"
  add_step "$index" "$name" "out$index.c"
  inputs+=" $(quoted "$name")"
  goals+=("out$index.c")
  [[ $as_input == carried ]] && expected+="out$index.c"$'\n'
done
check_readers "inputs" "$inputs" "$(printf '%s' "$expected" | LC_ALL=C sort)" "${goals[@]}"
for index in "${!table[@]}"; do
  IFS='|' read -r name as_input _ <<< "${table[index]}"
  [[ $as_input == carried || $(cat "step$index.d") == "out$index.c:" ]] ||
    fail "input '$name' is left out, yet the depfile holds: $(cat "step$index.d")"
done
# Through the link, the output is named from the current folder as the build names it.
[[ $(cat step0.d) == 'out0.c: a\ b' ]] || fail "through the link, the depfile holds: $(cat step0.d)"

# Each name as an output: the depfile's target, or the step refused.
enter outputs
inputs="" expected="" goals=()
for index in "${!table[@]}"; do
  IFS='|' read -r name _ as_output byte <<< "${table[index]}"
  printf 'A' > "in$index.bin"
  if [[ $as_output == refused ]]; then
    status=0
    "$run" --depfile "step$index.d" mkarray "$PWD/in$index.bin" "$PWD/$name" arr 2> step.err || status=$?
    ((status == 1)) || fail "output '$name': the step ended with $status"
    [[ $(cat step.err) == "mkarray: a depfile cannot carry '$byte' in the output's name: input '$PWD/in$index.bin', output '$PWD/$name'" ]] ||
      fail "output '$name': the step printed: $(cat step.err)"
    [[ ! -e $name ]] || fail "output '$name': the refused step left its output"
    continue
  fi
  add_step "$index" "in$index.bin" "$name"
  inputs+=" in$index.bin"
  goals+=("$name")
  expected+="$name"$'\n'
done
check_readers "outputs" "$inputs" "$(printf '%s' "$expected" | LC_ALL=C sort)" "${goals[@]}"

# A PWD that names another folder is not taken: the real folder is.
mkdir "$scratch/real" && ln -s real "$scratch/link" && cd "$scratch/link"
printf 'A' > in.bin
PWD=/ "$run" --depfile step.d mkarray "$scratch/link/in.bin" "$scratch/link/out.c" arr
[[ $(cat step.d) == "$scratch/link/out.c: ../link/in.bin" ]] || fail "with PWD elsewhere, the depfile holds: $(cat step.d)"

((failures == 0)) || exit 1
echo "depfile readers: ${#table[@]} names as input and as output, read by ninja (two ways) and make: ok"
