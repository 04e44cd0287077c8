#!/usr/bin/env bash
# Whole-process cost of one run of each tool on a 65535-byte input: the
# instructions counted by callgrind and the write calls seen by strace. Both
# are counts, not times, so they are stable on a busy machine.
# Also one datatools-run step (mkarray on the same input, with its header):
# the instructions of both processes together, and the programs it starts;
# one step of --object with mkarray, which reads the definition back and
# writes an object; and one step of the object alone, which starts no other
# program and reads the input's bytes once.
#   bench/whole_process.sh [MKARRAY RESSTAMP [DATATOOLS_RUN]]    (default: the release build)
# Exits 1 when a figure misses its target or cannot be read, 77 when valgrind
# or strace is missing (a failure instead when DATATOOLS_REQUIRE_PROGRAMS is set).
set -euo pipefail

mkarray=${1:-build/release/bin/mkarray}
resstamp=${2:-build/release/bin/resstamp}
datatools_run=${3:-build/release/bin/datatools-run}
step_instruction_target=1000000
step_start_target=2
object_step_instruction_target=4000000
object_alone_instruction_target=1000000
object_alone_start_target=1
mkarray_instruction_target=1000000
mkarray_write_target=8
resstamp_instruction_target=200000

for tool in valgrind strace perl; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || exit 1
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Random bytes from a fixed seed, the same input on every run.
perl -e 'srand(1); print map { chr(int(rand(256))) } 1 .. 65535' > "$work/input.bin"

instructions() {  # program arguments...; the sum over the process and any it starts
  rm -f "$work"/callgrind.*.log
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null --log-file="$work/callgrind.%p.log" \
    "$@" > /dev/null 2>&1 || true
  cat "$work"/callgrind.*.log | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{ sum += $1 } END { if (NR) print sum }'
}

output_writes() {  # program arguments... ; prints the sizes of the writes to files, one a line
  strace -f -o "$work/strace.log" -e trace=write,writev,pwrite64,pwritev "$@" > /dev/null
  grep -vE '^[0-9]+ +(write|writev|pwrite64|pwritev)\((1|2),' "$work/strace.log" |
    sed -n 's/^[0-9]* *\(write\|writev\|pwrite64\|pwritev\)(.*= \([0-9-]*\)$/\2/p'
}

failed=0
check() {  # name value target; a figure that is no number misses its target
  if ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "  MISSED: $1 could not be read ('$2')"
    failed=1
  elif (( $2 > $3 )); then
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
# A step copies the tools beside datatools-run, as an install has them.
mkdir "$work/bin"
cp "$datatools_run" "$mkarray" "$work/bin/"
step_instructions=$(instructions "$work/bin/datatools-run" --header "$work/step.h" mkarray "$work/input.bin" "$work/step.c" data)
strace -f -o "$work/starts.log" -e trace=execve "$work/bin/datatools-run" mkarray "$work/input.bin" "$work/step.c" data
step_starts=$(grep -c 'execve(.*= 0$' "$work/starts.log" || true)
echo "datatools-run mkarray step with its header, 65535 bytes: $step_instructions instructions in all (target $step_instruction_target)," \
     "$step_starts programs started (target $step_start_target: itself and the tool)"
check "datatools-run step instructions" "$step_instructions" "$step_instruction_target"
check "datatools-run step program starts" "$step_starts" "$step_start_target"

# The template as the helpers compile it, with this machine's C compiler.
"${CC:-cc}" -w -c "$(dirname "$0")/../cmake/datatools_template.c" -o "$work/template.o"
object_step_instructions=$(instructions "$work/bin/datatools-run" --object "$work/step.o" --template "$work/template.o" \
                           mkarray "$work/input.bin" "$work/object-step.c" data)
echo "datatools-run object step, 65535 bytes: $object_step_instructions instructions in all" \
     "(target $object_step_instruction_target)"
check "datatools-run object step instructions" "$object_step_instructions" "$object_step_instruction_target"
[[ -s $work/step.o ]] || { echo "  MISSED: the object step wrote no object"; failed=1; }

object_alone_instructions=$(instructions "$work/bin/datatools-run" --header "$work/alone.h" --template "$work/template.o" \
                            object "$work/input.bin" "$work/alone.o" data)
strace -f -o "$work/alone-starts.log" -e trace=execve "$work/bin/datatools-run" --template "$work/template.o" \
  object "$work/input.bin" "$work/alone.o" data
object_alone_starts=$(grep -c 'execve(.*= 0$' "$work/alone-starts.log" || true)
echo "datatools-run object alone with its header, 65535 bytes: $object_alone_instructions instructions in all" \
     "(target $object_alone_instruction_target), $object_alone_starts programs started (target $object_alone_start_target)"
check "datatools-run object alone instructions" "$object_alone_instructions" "$object_alone_instruction_target"
check "datatools-run object alone program starts" "$object_alone_starts" "$object_alone_start_target"
cmp -s "$work/step.o" "$work/alone.o" || { echo "  MISSED: the object alone differs from --object's"; failed=1; }
exit "$failed"
