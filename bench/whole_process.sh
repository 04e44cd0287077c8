#!/usr/bin/env bash
# Whole-process cost of one run of each tool on a 65535-byte input: the
# instructions counted by callgrind and the write calls seen by strace. Both
# are counts, not times, so they are stable on a busy machine.
#   bench/whole_process.sh [MKARRAY RESSTAMP]    (default: the release build)
# Exits 1 when a figure misses its target, 77 when valgrind or strace is missing.
set -euo pipefail

mkarray=${1:-build/release/mkarray/mkarray}
resstamp=${2:-build/release/resstamp/resstamp}
mkarray_instruction_target=1000000
mkarray_write_target=8
resstamp_instruction_target=200000

for tool in valgrind strace perl; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Random bytes from a fixed seed, the same input on every run.
perl -e 'srand(1); print map { chr(int(rand(256))) } 1 .. 65535' > "$work/input.bin"

instructions() {  # program arguments...
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/callgrind.log" "$@"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
}

output_writes() {  # program arguments... ; prints the sizes of the writes to files, one a line
  strace -f -o "$work/strace.log" -e trace=write,writev,pwrite64,pwritev "$@" > /dev/null
  grep -vE '^[0-9]+ +(write|writev|pwrite64|pwritev)\((1|2),' "$work/strace.log" |
    sed -n 's/^[0-9]* *\(write\|writev\|pwrite64\|pwritev\)(.*= \([0-9-]*\)$/\2/p'
}

failed=0
check() {  # name value target
  if (( $2 > $3 )); then
    echo "  MISSED: $1 is $2, target at most $3"
    failed=1
  fi
}

mkarray_instructions=$(instructions "$mkarray" "$work/input.bin" "$work/out.c" data)
mkarray_writes=$(output_writes "$mkarray" "$work/input.bin" "$work/out.c" data | wc -l)
echo "mkarray, 65535 bytes:  $mkarray_instructions instructions (target $mkarray_instruction_target)," \
     "$mkarray_writes write calls for the output file (target $mkarray_write_target)"
check "mkarray instructions" "$mkarray_instructions" "$mkarray_instruction_target"
check "mkarray output writes" "$mkarray_writes" "$mkarray_write_target"

resstamp_instructions=$(instructions "$resstamp" "$work/input.bin" "$work/out.res" AB 1)
resstamp_write_sizes=$(output_writes "$resstamp" "$work/input.bin" "$work/out.res" AB 1 | paste -sd' ' -)
echo "resstamp, 65535 bytes: $resstamp_instructions instructions (target $resstamp_instruction_target)," \
     "output writes of: $resstamp_write_sizes bytes (target: one write of 65543)"
check "resstamp instructions" "$resstamp_instructions" "$resstamp_instruction_target"
if [[ "$resstamp_write_sizes" != "65543" ]]; then
  echo "  MISSED: resstamp output writes were '$resstamp_write_sizes', not one write of 65543 bytes"
  failed=1
fi
exit "$failed"
