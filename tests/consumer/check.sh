#!/usr/bin/env bash
# Builds the consumer project one way and runs its programs.
#   tests/consumer/check.sh package|subdirectory|cross SOURCE BUILD
# package:      against an install of BUILD in a temporary prefix, through
#               find_package; also checks that a changed input is embedded
#               again, that an unchanged tree does no work, and that a
#               missing or too large input fails the build every time.
# subdirectory: with the datatools SOURCE added by add_subdirectory.
# cross:        cross-built with MinGW-w64 against the host install, run under Wine.
set -euo pipefail
mode=$1
source=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/tests/consumer" "$work/src"
mkdir -p "$work/src/data"
perl -e 'print map { chr } 0 .. 255' > "$work/src/data/all_bytes.bin"
perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 65535' > "$work/src/data/large.bin"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

configure() {  # extra cmake arguments...
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure"; }
}

build_all() {  # prints the build's output
  cmake --build "$work/build" 2>&1 || { echo "build failed"; return 1; }
}

run_checks() {  # launcher...
  local program
  for program in check_c check_cxx; do
    local binary=$work/build/$program
    [[ -f $binary ]] || binary=$binary.exe
    local out
    out=$(cd "$work/src/data" && "$@" "$binary" all_bytes.bin large.bin 2> "$work/run.err") ||
      fail "$program: $out $(cat "$work/run.err")"
    [[ $out == ok* ]] || fail "$program printed: $out"
  done
}

install_prefix() {
  cmake --install "$build" --prefix "$work/prefix" > /dev/null
}

case $mode in
package)
  install_prefix
  configure -DCMAKE_PREFIX_PATH="$work/prefix" -DCONSUMER_BROKEN_INPUT="$work/src/data/broken.bin"
  out=$(build_all) || fail "first build: $out"
  run_checks
  out=$(build_all)
  [[ $out == *"ninja: no work to do"* ]] || fail "an unchanged tree did work: $out"

  # A changed input (new bytes, new size) is embedded again; then nothing is left to do.
  perl -e 'srand(8); print map { chr(int(rand(256))) } 1 .. 1000' > "$work/src/data/large.bin"
  out=$(build_all) || fail "build after a change: $out"
  [[ $out == *"Embedding data/large.bin as large"* ]] || fail "the changed input was not embedded again: $out"
  run_checks
  out=$(build_all)
  [[ $out == *"ninja: no work to do"* ]] || fail "work left after the rebuild: $out"

  # A missing input and a too large one fail the build, each time anew: the
  # first with the build tool's word, as it is among the step's dependencies.
  for attempt in 1 2; do
    if out=$(cmake --build "$work/build" --target broken 2>&1); then fail "a missing input built: $out"; fi
    [[ $out == *"'$work/src/data/broken.bin', needed by"*"missing and no known rule to make it"* ]] ||
      fail "no word on the missing input (attempt $attempt): $out"
  done
  perl -e 'print "x" x 65536' > "$work/src/data/broken.bin"
  for attempt in 1 2; do
    if out=$(cmake --build "$work/build" --target broken 2>&1); then fail "a too large input built: $out"; fi
    [[ $out == *"mkarray: too large: input '$work/src/data/broken.bin'"* ]] ||
      fail "no too-large line (attempt $attempt): $out"
    [[ ! -e $work/build/datatools/broken/broken.c ]] || fail "the failed step left its output"
  done
  perl -e 'print "x" x 65535' > "$work/src/data/broken.bin"
  out=$(cmake --build "$work/build" --target broken 2>&1) || fail "the mended input did not build: $out"

  # Mistakes a configure step must refuse, each with its own words.
  refused() {  # expected-words cmake-lines...
    local expected=$1
    shift
    rm -rf "$work/refused" && mkdir "$work/refused"
    printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' "$@" > "$work/refused/CMakeLists.txt"
    echo 'int main() {}' > "$work/refused/app.cpp"
    if out=$(cmake -S "$work/refused" -B "$work/refused/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" 2>&1); then
      fail "configured although: $expected"
    fi
    [[ $out == *"$expected"* ]] || fail "no word on: $expected: $out"
  }
  refused "the C language is not enabled" 'project(cxx_only LANGUAGES CXX)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_executable(app app.cpp)' 'mkarray_add_array(app NAME logo INPUT app.cpp)'
  refused "NAME 'class' is a keyword of C or C++" 'project(keyword LANGUAGES C CXX)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_executable(app app.cpp)' 'mkarray_add_array(app NAME class INPUT app.cpp)'
  refused "OUTPUT is the INPUT" 'project(same LANGUAGES C CXX)' 'find_package(datatools CONFIG REQUIRED)' \
    'add_executable(app app.cpp)' \
    'resstamp_add_resource(app INPUT app.cpp OUTPUT ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp TYPE AB ID 1)'
  ;;
subdirectory)
  configure -DDATATOOLS_FROM=subdirectory -DDATATOOLS_SOURCE="$source"
  out=$(build_all) || fail "build: $out"
  [[ ! -e $work/build/datatools/tests ]] || fail "the added datatools built its tests"
  run_checks
  ;;
cross)
  for tool in x86_64-w64-mingw32-gcc-posix wine; do
    if ! command -v $tool > /dev/null; then
      [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || fail "$tool is required here"
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
  install_prefix
  configure -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
    -Ddatatools_DIR="$work/prefix/lib/cmake/datatools"
  out=$(build_all) || fail "cross build: $out"
  WINEDEBUG=-all run_checks wine
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "consumer ($mode): ok"
