#!/usr/bin/env bash
# What embedding many files costs a clean build, route by route, in one run on
# the same files: each route turns every file into an object and links them all
# into one program, under make with one job per core.
#   text:    datatools-run writes the C definition and its header, the C compiler compiles it;
#   object:  datatools-run ... object writes the object straight from the file's bytes (one template
#            object compiled first);
#   ld -b:   ld -r -b binary, the linker's own route, as the reference;
#   wasm text and wasm object: the first two for WebAssembly (clang --target=wasm32, linked by
#            wasm-ld into one module), where clang and wasm-ld are installed;
#   macho text and macho object: the same for arm64 macOS (clang --target=arm64-apple-macos11,
#            linked by ld64.lld with no SDK), where ld64.lld is installed.
# Times, not counts: run it on a quiet machine and read the figures as ratios.
#   [FILES=200] [ROUNDS=3] bench/embed_many.sh [BUILD]     (default build/release; needs its install rules)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
files=${FILES:-200}
rounds=${ROUNDS:-3}
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
mkdir -p "$work/data"
perl -e 'srand(1); for my $i (1 .. '"$files"') {
  open(my $f, ">", sprintf("'"$work"'/data/file%04d.bin", $i)) or die;
  binmode $f; print $f map { chr(int(rand(256))) } 1 .. 65535; }'
echo 'int main(void) { return 0; }' > "$work/data/main.c"

# One makefile per route; the objects of all the files go into one program.
write_makefile() {  # route rule-lines...
  local route=$1
  shift
  {
    echo "RUN = $work/prefix/bin/datatools-run"
    echo "LINK = \$(CC)"
    echo "OBJECTS = \$(patsubst %.bin,%.o,\$(notdir \$(wildcard $work/data/*.bin)))"
    echo "program: main.o \$(OBJECTS)"
    printf '\t$(LINK) -o $@ main.o $(OBJECTS)\n'
    echo "main.o: $work/data/main.c"
    printf '\t$(CC) -c -o $@ %s\n' "$work/data/main.c"
    printf '%s\n' "$@"
  } > "$work/$route.mk"
}
write_makefile text "%.o: $work/data/%.bin" \
  $'\t$(RUN) --header $*.h mkarray $< $*.c $* && $(CC) -w -c -o $@ $*.c'
write_makefile object "template.o:" $'\t$(CC) -w -c -o $@ '"$(cd "$(dirname "$0")/.." && pwd)/cmake/datatools_template.c" \
  "%.o: $work/data/%.bin template.o" $'\t$(RUN) --template template.o --header $*.h object $< $@ $*'
write_makefile ld-b "%.o: $work/data/%.bin" $'\tcd $(dir $<) && ld -r -b binary -o $(CURDIR)/$@ $(notdir $<)'
routes=(text object ld-b)
# WebAssembly: the module keeps every array (no section is dropped), as a program that uses them would.
if command -v clang > /dev/null && command -v wasm-ld > /dev/null; then
  wasm_lines=("CC = clang --target=wasm32" "LINK = wasm-ld --no-entry --no-gc-sections")
  write_makefile wasm-text "${wasm_lines[@]}" "%.o: $work/data/%.bin" \
    $'\t$(RUN) --header $*.h mkarray $< $*.c $* && $(CC) -w -c -o $@ $*.c'
  write_makefile wasm-object "${wasm_lines[@]}" \
    "template.o:" $'\t$(CC) -w -c -o $@ '"$(cd "$(dirname "$0")/.." && pwd)/cmake/datatools_template.c" \
    "%.o: $work/data/%.bin template.o" $'\t$(RUN) --template template.o --header $*.h object $< $@ $*'
  routes+=(wasm-text wasm-object)
fi
ld64=$(command -v ld64.lld || command -v ld64.lld-14 || true)
if command -v clang > /dev/null && [[ -n $ld64 ]]; then
  macho_lines=("CC = clang --target=arm64-apple-macos11"
               "LINK = $ld64 -arch arm64 -platform_version macos 11.0 11.0 -e _main")
  write_makefile macho-text "${macho_lines[@]}" "%.o: $work/data/%.bin" \
    $'\t$(RUN) --header $*.h mkarray $< $*.c $* && $(CC) -w -c -o $@ $*.c'
  write_makefile macho-object "${macho_lines[@]}" \
    "template.o:" $'\t$(CC) -w -c -o $@ '"$(cd "$(dirname "$0")/.." && pwd)/cmake/datatools_template.c" \
    "%.o: $work/data/%.bin template.o" $'\t$(RUN) --template template.o --header $*.h object $< $@ $*'
  routes+=(macho-text macho-object)
fi

seconds() {  # command...; prints the wall time of the command in seconds
  local start end
  start=$(date +%s.%N)
  # A failed build has no time worth printing: its output is shown instead.
  "$@" > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; echo "failed: $*" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf '%.2f'
}

declare -A runs
for ((round = 1; round <= rounds; round++)); do
  for route in "${routes[@]}"; do
    rm -rf "${work:?}/$route" && mkdir "$work/$route"
    runs[$route]+="$(seconds make -s -C "$work/$route" -f "$work/$route.mk" -j "$jobs") "
  done
done
median() { printf '%s\n' $1 | sort -n | sed -n "$(((rounds + 1) / 2))p"; }
text=$(median "${runs[text]}")
object=$(median "${runs[object]}")
ld_b=$(median "${runs[ld-b]}")
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.1f'; }
echo "$files files of 65535 bytes, clean builds with make -j $jobs, median of $rounds:"
echo "  text route (datatools-run, then the C compiler): $text s"
echo "  object route (datatools-run ... object):         $object s"
echo "  ld -r -b binary:                                 $ld_b s"
echo "  object route against ld -r -b binary: $(ratio "$object" "$ld_b")x (aim: at most 1.5x)"
echo "  text route against the object route:  $(ratio "$text" "$object")x (aim: at least 5x)"
# The text and the object route of one other target, where it was built.
report_target() {  # route-prefix title
  [[ -n ${runs[$1-object]:-} ]] || return 0
  local target_text target_object
  target_text=$(median "${runs[$1-text]}")
  target_object=$(median "${runs[$1-object]}")
  echo "  $2:"
  echo "    text route:   $target_text s"
  echo "    object route: $target_object s"
  echo "    text route against the object route: $(ratio "$target_text" "$target_object")x"
}
report_target wasm "WebAssembly (clang --target=wasm32, wasm-ld)"
report_target macho "Mach-O (clang --target=arm64-apple-macos11, ld64.lld)"
