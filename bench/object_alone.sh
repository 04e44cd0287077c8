#!/usr/bin/env bash
# The object route's step (datatools-run ... object IN OUT NAME) against its
# peers, in one interleaved run, medians of 5 wall-clock times, as ratios:
#   - one 64 MiB file: the step against `ld -r -b binary -z noexecstack` on
#     the same file, and against `cp` of it (the floor: the bytes copied once);
#   - 200 files of 64 KiB, two steps at a time (xargs -P2), against ld's 200,
#     beside 200 starts of /bin/true, the floor that any program started per
#     file pays;
#   - the step's peak memory for 256 MiB (max RSS from /usr/bin/time -v).
# Targets: 64 MiB in at most ld's time; the 200 steps in at most half of
# ld's; 256 MiB in at most 8 MiB. Exits 1 when one is missed. Not part of the
# test run: times are for a quiet machine, and the figures are its ratios.
#   bench/object_alone.sh [DATATOOLS_RUN]    (default: the release build)
set -euo pipefail

datatools_run=$(realpath "${1:-build/release/bin/datatools-run}")
template_source=$(realpath "$(dirname "$0")/../cmake/datatools_template.c")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for tool in cc ld cp xargs /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

perl -e 'srand(1); print map { chr(int(rand(256))) } 1 .. 1 << 20' > mib.bin
for _ in $(seq 64); do cat mib.bin; done > in64.bin
mkdir small
for i in $(seq 200); do dd if=in64.bin of="small/f$i.bin" bs=65536 skip="$i" count=1 status=none; done
cc -c -o template.o "$template_source"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"

seconds() {  # command...: the wall-clock seconds it took
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
ratio() { echo "scale=3; $1 / $2" | bc; }

steps() { seq 200 | (cd small && xargs -P2 -I{} "$datatools_run" --header f{}.h --depfile f{}.d \
  --template ../template.o object f{}.bin f{}.o f{}); }
links() { seq 200 | (cd small && xargs -P2 -I{} ld -r -b binary -z noexecstack -o l{}.o f{}.bin); }
starts() { seq 200 | xargs -P2 -I{} /bin/true {}; }

declare -A runs
for round in 1 2 3 4 5; do
  runs[object]+=" $(seconds "$datatools_run" --header big.h --template template.o object in64.bin big.o big)"
  runs[ld]+=" $(seconds ld -r -b binary -z noexecstack -o ld.o in64.bin)"
  runs[cp]+=" $(seconds cp in64.bin copy.bin)"
  runs[steps]+=" $(seconds steps)"
  runs[links]+=" $(seconds links)"
  runs[starts]+=" $(seconds starts)"
  echo "round $round done" >&2
done

object=$(median ${runs[object]})
ld_time=$(median ${runs[ld]})
cp_time=$(median ${runs[cp]})
steps_time=$(median ${runs[steps]})
links_time=$(median ${runs[links]})
starts_time=$(median ${runs[starts]})
printf '%-44s %8s %10s\n' "median of 5" seconds ratio
printf '%-44s %8.3f\n' "64 MiB: ld -r -b binary" "$ld_time"
printf '%-44s %8.3f %10s\n' "64 MiB: object route, against ld" "$object" "$(ratio "$object" "$ld_time")"
printf '%-44s %8.3f %10s\n' "64 MiB: cp, the floor; object route against it" "$cp_time" "$(ratio "$object" "$cp_time")"
printf '%-44s %8.3f\n' "200 x 64 KiB, 2 at a time: ld -r -b binary" "$links_time"
printf '%-44s %8.3f %10s\n' "200 x 64 KiB: object route, against ld" "$steps_time" "$(ratio "$steps_time" "$links_time")"
printf '%-44s %8.3f %10s\n' "200 starts of /bin/true, against ld" "$starts_time" "$(ratio "$starts_time" "$links_time")"

for _ in 1 2 3 4; do cat in64.bin; done > in256.bin
peak=$(/usr/bin/time -v "$datatools_run" --header big256.h --template template.o object in256.bin big256.o big 2>&1 |
  sed -n 's/.*Maximum resident set size (kbytes): //p')
printf '%-44s %8d KiB\n' "256 MiB: the object route's peak memory" "$peak"

status=0
(($(echo "$object <= $ld_time" | bc -l))) || { echo "MISSED: 64 MiB took longer than ld -r -b binary"; status=1; }
(($(echo "$steps_time <= $links_time / 2" | bc -l))) ||
  { echo "MISSED: the 200 steps took more than half of ld's time"; status=1; }
((peak <= 8 * 1024)) || { echo "MISSED: 256 MiB took more than 8 MiB of memory"; status=1; }
exit $status
