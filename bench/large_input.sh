#!/usr/bin/env bash
# Embedding one 64 MiB file, interleaved, medians of 3 wall-clock times: the
# object route of datatools-run against `ld -r -b binary` and clang 19's
# #embed, and the text route's definition compiled by GCC and Clang (its
# cost per MiB). Then the object route's peak memory for 256 MiB (max RSS
# from /usr/bin/time -v) and its instructions by function for 8 MiB
# (callgrind), which say where the time goes. Not part of the test run:
# times are for one quiet machine.
#   bench/large_input.sh [DATATOOLS_RUN [TEXT_MIB]]    (default: the release build, 8 MiB for the text route)
# Targets: the object route at most 1/4 of #embed's time and within 3x of
# ld -r -b binary; 256 MiB in at most 32 MiB of memory. Exits 1 when one is missed.
set -euo pipefail

datatools_run=$(realpath "${1:-build/release/bin/datatools-run}")
text_mib=${2:-8}
template_source=$(realpath "$(dirname "$0")/../cmake/datatools_template.c")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for tool in cc gcc ld clang-19 /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

perl -e 'srand(1); print map { chr(int(rand(256))) } 1 .. 1 << 20' > mib.bin
for _ in $(seq 64); do cat mib.bin; done > in64.bin
head -c $((text_mib << 20)) in64.bin > text_in.bin
cc -c -o template.o "$template_source"
printf 'const char embedded[] = {\n#embed "in64.bin"\n};\n' > embed.c

seconds() {  # command...: the wall-clock seconds it took
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

declare -A runs
for round in 1 2 3; do
  runs[object]+=" $(seconds "$datatools_run" --template template.o object in64.bin big.o big)"
  runs[ld]+=" $(seconds ld -r -b binary -o ld.o in64.bin)"
  runs[embed]+=" $(seconds clang-19 -std=c23 -c -o embed.o embed.c)"
  "$datatools_run" mkarray text_in.bin text.c big
  runs[text_gcc]+=" $(seconds gcc -c -o text_gcc.o text.c)"
  runs[text_clang]+=" $(seconds clang-19 -c -o text_clang.o text.c)"
  echo "round $round done" >&2
done

object=$(median ${runs[object]})
ld_time=$(median ${runs[ld]})
embed=$(median ${runs[embed]})
text_gcc=$(median ${runs[text_gcc]})
text_clang=$(median ${runs[text_clang]})
# The machine beside the figures: a figure from another machine is no figure.
printf 'machine: %s at %s MHz, %s cores\n' "$(sed -n '/^model name/{s/.*: //p;q}' /proc/cpuinfo)" \
  "$(sed -n '/^cpu MHz/{s/.*: //p;q}' /proc/cpuinfo)" "$(nproc)"
printf '%-38s %8s\n' "64 MiB, median of 3" seconds
printf '%-38s %8.2f\n' "object route (datatools-run)" "$object" "ld -r -b binary" "$ld_time" "clang-19 #embed" "$embed"
printf '%-38s %8.2f  (%.3f s per MiB)\n' "text route, gcc -c, $text_mib MiB" "$text_gcc" "$(echo "$text_gcc / $text_mib" | bc -l)"
printf '%-38s %8.2f  (%.3f s per MiB)\n' "text route, clang-19 -c, $text_mib MiB" "$text_clang" \
  "$(echo "$text_clang / $text_mib" | bc -l)"

for _ in 1 2 3 4; do cat in64.bin; done > in256.bin
rm -f big.c big.o
peak=$(/usr/bin/time -v "$datatools_run" --template template.o object in256.bin big.o big 2>&1 |
  sed -n 's/.*Maximum resident set size (kbytes): //p')
printf '%-38s %8d KiB\n' "object route, 256 MiB: peak memory" "$peak"
rm -f in256.bin big.c big.o

if command -v valgrind > /dev/null; then
  head -c $((8 << 20)) in64.bin > in8.bin
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$datatools_run" --template template.o \
    object in8.bin big8.o big8 > /dev/null 2>&1
  echo "object route, 8 MiB: instructions by function"
  # awk reads to the end: a reader that stops early would end the script by SIGPIPE.
  callgrind_annotate callgrind.out | awk '/^ *[0-9,]+ +\(/ && shown++ < 6'
fi

status=0
(($(echo "$object <= $embed / 4" | bc -l))) || { echo "MISSED: the object route takes more than 1/4 of #embed's time"; status=1; }
(($(echo "$object <= $ld_time * 3" | bc -l))) || { echo "MISSED: the object route takes more than 3x ld -r -b binary"; status=1; }
((peak <= 32 * 1024)) || { echo "MISSED: 256 MiB took more than 32 MiB of memory"; status=1; }
exit $status
