#!/usr/bin/env bash
# What the build helper costs over the tool alone: a consumer build that
# embeds 200 files of 65535 bytes with mkarray_add_array, timing only the
# embedding steps (-j with every core; each step is one datatools-run), against mkarray alone on the same
# files, started just as many at a time. Times, not counts: run it on a quiet
# machine and read the figures as a ratio.
#   [FILES=200] bench/embed_many.sh [BUILD]     (default build/release; needs its install rules)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
files=${FILES:-200}
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
mkdir -p "$work/src/data" "$work/alone"
perl -e 'srand(1); for my $i (1 .. '$files') {
  open(my $f, ">", sprintf("'"$work"'/src/data/file%03d.bin", $i)) or die;
  binmode $f; print $f map { chr(int(rand(256))) } 1 .. 65535; }'

{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(embed_many LANGUAGES C)'
  echo 'find_package(datatools CONFIG REQUIRED)'
  echo 'add_library(embedded STATIC)'
  echo 'set(generated "")'
  for ((i = 1; i <= files; i++)); do
    name=$(printf 'file%03d' "$i")
    echo "mkarray_add_array(embedded NAME $name INPUT data/$name.bin)"
    echo "list(APPEND generated \${CMAKE_CURRENT_BINARY_DIR}/datatools/embedded/$name.c)"
  done
  echo 'add_custom_target(embedding_steps DEPENDS ${generated})'
} > "$work/src/CMakeLists.txt"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null

seconds() {  # command...; prints the wall time of the command in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf '%.2f'
}

helper_runs=()
alone_runs=()
for round in 1 2 3; do
  rm -rf "$work/build/datatools"
  helper_runs+=("$(seconds cmake --build "$work/build" --target embedding_steps -j "$jobs")")
  rm -f "$work/alone/"*
  alone_runs+=("$(seconds bash -c "ls '$work/src/data' | xargs -P $jobs -I{} '$work/prefix/bin/mkarray' '$work/src/data/{}' '$work/alone/{}.c' data")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
cmake_start=$(seconds bash -c "for i in \$(seq $files); do cmake -P /dev/null; done")
echo "$files files of 65535 bytes, $jobs jobs, median of 3:"
echo "  embedding steps (mkarray_add_array): $(median "${helper_runs[@]}") s"
echo "  mkarray alone:                       $(median "${alone_runs[@]}") s"
echo "  helper steps against mkarray alone: $(echo "$(median "${helper_runs[@]}") / $(median "${alone_runs[@]}")" | bc -l | xargs printf '%.1f')x (aim: at most 2x)"
echo "  for scale, cmake -P started $files times, one at a time: $cmake_start s"
