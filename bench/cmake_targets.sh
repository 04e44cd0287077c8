#!/usr/bin/env bash
# What a CMake project of many alike targets costs a clean build, route by
# route: TARGETS programs with the same flags, each of its own source and one
# array of 65535 bytes, configured and built with Ninja (one job per core)
# against an install of datatools. Reports, for each route, the template
# objects compiled (targets that compile alike share one) and the median
# wall time of the configure and of the clean build. Times, not counts: run
# it on a quiet machine and read the figures as ratios.
#   [TARGETS=50] [ROUNDS=3] bench/cmake_targets.sh PREFIX     (PREFIX: cmake --install of a Release build)
set -euo pipefail
prefix=$(cd "$1" && pwd)
targets=${TARGETS:-50}
rounds=${ROUNDS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/data"
perl -e 'srand(1); for my $i (1 .. '"$targets"') {
  open(my $f, ">", "'"$work"'/src/data/array$i.bin") or die;
  binmode $f; print $f map { chr(int(rand(256))) } 1 .. 65535; }'
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(many LANGUAGES C)'
  echo 'find_package(datatools CONFIG REQUIRED)'
  echo "foreach(i RANGE 1 $targets)"
  echo '  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main${i}.c'
  echo '       "#include \"array${i}.h\"\nint main(void) { return array${i}[0] == 7; }\n")'
  echo '  add_executable(program${i} ${CMAKE_CURRENT_BINARY_DIR}/main${i}.c)'
  echo '  mkarray_add_array(program${i} NAME array${i} INPUT data/array${i}.bin ${ROUTE})'
  echo 'endforeach()'
} > "$work/src/CMakeLists.txt"

seconds() {  # command...; prints the wall time of the command in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/run.log" 2>&1 || { cat "$work/run.log" >&2; echo "failed: $*" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf '%.2f'
}
median() { printf '%s\n' $1 | sort -n | sed -n "$(((rounds + 1) / 2))p"; }

echo "$targets programs with the same flags, one array of 65535 bytes each, Ninja -j $(nproc), median of $rounds:"
for route in text object; do
  configures="" builds=""
  for ((round = 1; round <= rounds; round++)); do
    rm -rf "$work/build"
    argument=-DROUTE=
    [[ $route == text ]] && argument="-DROUTE=ROUTE;TEXT"
    configures+="$(seconds cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" "$argument") "
    builds+="$(seconds cmake --build "$work/build") "
  done
  templates=$(grep -c 'datatools_template\.c' "$work/build/.ninja_log" || true)
  printf '  %-6s route: %3d template objects compiled, configure %6s s, clean build %6s s\n' \
    "$route" "$templates" "$(median "$configures")" "$(median "$builds")"
done
