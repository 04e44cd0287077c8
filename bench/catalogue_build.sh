#!/usr/bin/env bash
# What a folder of files costs a clean build, and a rebuild after one file
# changes, in one interleaved run on the same files: FILES files of 4 KiB
# and one of BIG_MIB MiB, each way built into one program that finds a file
# by name, under make with one job per core.
#   catalogue: datatools-run catalogue by the object route (one template
#              object compiled first), the program compiled against its header;
#   xxd:       xxd -i of each file, each C file compiled by GCC, and a table
#              of {name, data, size} compiled by GCC;
#   embed:     C23's #embed of each file, compiled by clang-19, and the same
#              table; only where clang-19 is on the PATH.
# Then, for the catalogue: a rebuild after one small file changes, against a
# no-op build and the catalogue's step alone (aim: the rebuild at most twice
# the no-op plus the step), and the link alone, which the rebuild holds too. Times, not counts: read the figures as ratios.
# Minutes at the full size (GCC compiles some 400 MB of xxd's text): it is
# no part of the check.
#   [FILES=1000] [BIG_MIB=64] [ROUNDS=3] bench/catalogue_build.sh [BUILD]    (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
build=${1:-build/release}
files=${FILES:-1000}
big_mib=${BIG_MIB:-64}
rounds=${ROUNDS:-3}
jobs=$(nproc)
run=$(cd "$build" && pwd)/bin/datatools-run
[[ -x $run ]] || { echo "no datatools-run in $build/bin: build it first"; exit 1; }
for program in xxd gcc bc perl; do
  command -v $program > /dev/null || { echo "$program is needed"; exit 1; }
done

work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT; [[ -z ${KEEP:-} ]] || echo "$work"
mkdir -p "$work/data/site/files"
perl -e 'srand(1); for my $i (1 .. '"$files"') {
  open(my $f, ">", sprintf("'"$work"'/data/site/files/file%04d.bin", $i)) or die;
  binmode $f; print $f map { chr(int(rand(256))) } 1 .. 4096; }'
head -c $((big_mib << 20)) /dev/urandom > "$work/data/site/big.bin"
(cd "$work/data/site" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$work/data/names"
sed "s|^|$work/data/site/|" "$work/data/names" > "$work/data/site.list"

# The program of each way finds one name and prints its size.
cat > "$work/data/catalogue_main.c" << 'MAIN'
#include <stdio.h>
#include "site.h"
int main(void)
{
    datatools_file file;
    return datatools_find(site, "files/file0001.bin", &file) ? printf("%lu\n", (unsigned long)file.size) < 0 : 1;
}
MAIN
cat > "$work/data/table_main.c" << 'MAIN'
#include <stdio.h>
#include <string.h>
struct entry { const char *name; const unsigned char *data; const unsigned int *size; };
extern const struct entry table[];
extern const unsigned long table_count;
int main(void)
{
    for (unsigned long i = 0; i < table_count; ++i)
        if (strcmp(table[i].name, "files/file0001.bin") == 0)
            return printf("%u\n", *table[i].size) < 0;
    return 1;
}
MAIN
# The table a user writes by hand once, for xxd's names (file0001_bin and
# file0001_bin_len); #embed's wrappers take the same names.
{
  echo 'struct entry { const char *name; const unsigned char *data; const unsigned int *size; };'
  while read -r name; do
    symbol=$(basename "$name" | tr -c 'A-Za-z0-9\n' _)
    echo "extern unsigned char $symbol[]; extern unsigned int ${symbol}_len;"
  done < "$work/data/names"
  echo 'const struct entry table[] = {'
  while read -r name; do
    symbol=$(basename "$name" | tr -c 'A-Za-z0-9\n' _)
    echo "  {\"$name\", $symbol, &${symbol}_len},"
  done < "$work/data/names"
  echo '};'
  echo 'const unsigned long table_count = sizeof table / sizeof table[0];'
} > "$work/data/table.c"
mkdir -p "$work/data/embed"
while read -r name; do
  symbol=$(basename "$name" | tr -c 'A-Za-z0-9\n' _)
  printf 'unsigned char %s[] = {\n#embed "%s"\n};\nunsigned int %s_len = sizeof %s;\n' \
    "$symbol" "$work/data/site/$name" "$symbol" "$symbol" > "$work/data/embed/$symbol.c"
done < "$work/data/names"

{
  echo "program: main.o site.o"
  printf '\t$(CC) -o $@ main.o site.o\n'
  echo "main.o: $work/data/catalogue_main.c site.h"
  printf '\t$(CC) -I. -I%s -c -o $@ %s\n' "$source/catalogue/include" "$work/data/catalogue_main.c"
  echo "template.o: $source/cmake/datatools_template.c"
  printf '\t$(CC) -w -c -o $@ $<\n'
  # The step's own stamp: the header keeps its time when its text is the
  # same, so that main.c is compiled again only when the header changes.
  echo "site.stamp: $work/data/site.list template.o \$(shell cat $work/data/site.list)"
  printf '\t%s --header site.h --template template.o --read-only --base %s --list %s catalogue site.o site\n' \
    "$run" "$work/data/site" "$work/data/site.list"
  printf '\ttouch site.stamp\n'
  echo "site.h site.o: site.stamp ;"
} > "$work/catalogue.mk"
{
  echo "SOURCES = \$(notdir \$(wildcard $work/data/site/files/*.bin)) big.bin"
  echo "OBJECTS = \$(SOURCES:.bin=.o)"
  echo "program: main.o table.o \$(OBJECTS)"
  printf '\tgcc -o $@ main.o table.o $(OBJECTS)\n'
  echo "main.o: $work/data/table_main.c"
  printf '\tgcc -c -o $@ $<\n'
  echo "table.o: $work/data/table.c"
  printf '\tgcc -c -o $@ $<\n'
  echo "big.o: $work/data/site/big.bin"
  printf '\tcd $(dir $<) && xxd -i $(notdir $<) > $(CURDIR)/$*.c && cd $(CURDIR) && gcc -c -o $@ $*.c\n'
  echo "%.o: $work/data/site/files/%.bin"
  printf '\tcd $(dir $<) && xxd -i $(notdir $<) > $(CURDIR)/$*.c && cd $(CURDIR) && gcc -c -o $@ $*.c\n'
} > "$work/xxd.mk"
ways=(catalogue xxd)
if command -v clang-19 > /dev/null; then
  {
    echo "OBJECTS = \$(patsubst %.c,%.o,\$(notdir \$(wildcard $work/data/embed/*.c)))"
    echo "program: main.o table.o \$(OBJECTS)"
    printf '\tclang-19 -o $@ main.o table.o $(OBJECTS)\n'
    echo "main.o: $work/data/table_main.c"
    printf '\tclang-19 -c -o $@ $<\n'
    echo "table.o: $work/data/table.c"
    printf '\tclang-19 -c -o $@ $<\n'
    echo "%.o: $work/data/embed/%.c"
    printf '\tclang-19 -std=c23 -c -o $@ $<\n'
  } > "$work/embed.mk"
  ways+=(embed)
fi

seconds() {  # command...; prints the wall time of the command in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; echo "failed: $*" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf '%.3f'
}
built() {  # way: the program runs and finds the file
  [[ $("$work/$1/program") == 4096 ]] || { echo "the $1 program did not find its file" >&2; exit 1; }
}

changed=$work/data/site/files/$(printf 'file%04d.bin' $((files / 2 + 1)))
declare -A runs
for ((round = 1; round <= rounds; round++)); do
  for way in "${ways[@]}"; do
    rm -rf "${work:?}/$way" && mkdir "$work/$way"
    runs[$way]+="$(seconds make -s -C "$work/$way" -f "$work/$way.mk" -j "$jobs") "
    built "$way"
  done
  # One small file changed: the rebuild, then a no-op build, then the step alone.
  perl -e 'srand('"$round"' + 10); print map { chr(int(rand(256))) } 1 .. 4096' > "$changed"
  runs[rebuild]+="$(seconds make -s -C "$work/catalogue" -f "$work/catalogue.mk" -j "$jobs") "
  built catalogue
  runs[noop]+="$(seconds make -s -C "$work/catalogue" -f "$work/catalogue.mk" -j "$jobs") "
  runs[link]+="$(seconds make -s -C "$work/catalogue" -f "$work/catalogue.mk" -W site.o program) "
  runs[step]+="$(seconds "$run" --template "$work/catalogue/template.o" --read-only --base "$work/data/site" \
    --list "$work/data/site.list" catalogue "$work/step.o" site) "
done
median() { printf '%s\n' $1 | sort -n | sed -n "$(((rounds + 1) / 2))p"; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
catalogue=$(median "${runs[catalogue]}")
xxd=$(median "${runs[xxd]}")
echo "$files files of 4 KiB and one of $big_mib MiB, clean builds with make -j $jobs, median of $rounds:"
echo "  catalogue (datatools-run catalogue, the object route): $catalogue s"
echo "  xxd -i and a table, compiled by GCC:                   $xxd s"
echo "  the catalogue against xxd -i: $(ratio "$catalogue" "$xxd")x (aim: at most 0.1x)"
if [[ -n ${runs[embed]:-} ]]; then
  embed=$(median "${runs[embed]}")
  echo "  #embed and a table, compiled by clang-19:              $embed s"
  echo "  the catalogue against #embed: $(ratio "$catalogue" "$embed")x (aim: below 1x)"
fi
rebuild=$(median "${runs[rebuild]}")
noop=$(median "${runs[noop]}")
step=$(median "${runs[step]}")
link=$(median "${runs[link]}")
echo "  one file changed: rebuild $rebuild s, no-op build $noop s, the catalogue's step alone $step s,"
echo "  the program's link alone $link s"
echo "  the rebuild against twice the no-op plus the step: $(ratio "$rebuild" "$(echo "2 * $noop + $step" | bc -l)")x (aim: at most 1x)"
