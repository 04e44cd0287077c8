#!/usr/bin/env bash
# Builds the consumer project one way and runs its programs.
#   tests/consumer/check.sh package|subdirectory|cross|clang|wasm|macho|multiconfig|formats SOURCE PREFIX
# PREFIX is an install of datatools (cmake --install), which the ways that
# find the package read and none writes to.
# package:      against the install in PREFIX, through find_package; also checks that a changed input is embedded
#               again, that an unchanged tree does no work, that a missing
#               or too large resource fails the build every time, and the
#               configure-time refusals, in sibling folders too (C enabled
#               in a subfolder only among them; a NAME of the system's
#               headers); the x86-64 objects as for clang, by GCC; that libraries that compile alike share one
#               template. Every way but wasm and macho runs a program that
#               links libraries of arrays alone, a static and a shared one.
#               Every way that takes the object route leaves no definition
#               of an array by it in the build folder.
# subdirectory: with the datatools SOURCE added by add_subdirectory, beside
#               targets of the plain names of datatools' own (without their
#               datatools_ prefix), in a project that
#               sets no build type (CMake's default, and the quickest build of
#               datatools); a keyword NAME is refused in the parent folder and
#               in a sibling folder.
# cross:        cross-built with MinGW-w64 against the host install, run
#               under Wine, a folder of big COFF objects included.
# clang:        built by Clang: the programs run, and the x86-64 objects hold
#               what the compiler gives its own definitions (alignment, CET
#               marks, hidden visibility, -m32).
#               With GCC (package), Clang and each configuration of
#               multiconfig, every pair of pairs/ (one array by both routes
#               in a library that sets its flags in one of the ways a project
#               may) holds what the compiler gives the definition, fact by
#               fact as readelf reads it; in macho, as llvm-readobj reads
#               arm64 Mach-O.
# wasm:         a WebAssembly static library, by the object route, which the
#               helpers choose from what the compiler makes (a read-only array
#               too, and one by ROUTE TEXT); linked by wasm-ld into a module
#               that Node runs: each array's size and bytes.
# macho:        an arm64 macOS program and static library by clang and
#               ld64.lld without an SDK, by the object route; the arrays'
#               bytes read in the program's image; a target's own
#               architecture reaches its arrays. Two architectures (by
#               OSX_ARCHITECTURES or by -arch options) take the text route;
#               ROUTE OBJECT and READ_ONLY refused naming them.
# multiconfig:  Ninja Multi-Config, both configurations built at once; then
#               switching configurations does no work.
# formats:      datatools-run --describe-template reads the first object of
#               static libraries of each kind, as the helpers' probe has it
#               do; through the helpers, ARM64EC takes the text route and
#               refuses ROUTE OBJECT with the step's reason, and clang-cl's
#               templates stay objects under -flto=thin and IPO.
set -euo pipefail
mode=$1
source=$(cd "$2" && pwd)
prefix=$(realpath -m "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Clang's driver leaves a folder of temporaries for each source when it
# compiles for two architectures and finds no lipo to join them: here, not in /tmp.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
cp -r "$source/tests/consumer" "$work/src"
mkdir -p "$work/src/data"
perl -e 'print map { chr } 0 .. 255' > "$work/src/data/all_bytes.bin"
# One way takes a 1 MiB input by the default route, which mkarray's own
# limit (65535 bytes) would refuse in one run; the others stay at that limit.
large_size=65535
[[ $mode == subdirectory ]] && large_size=1048576
perl -e "srand(7); print map { chr(int(rand(256))) } 1 .. $large_size" > "$work/src/data/large.bin"
perl -e 'srand(9); print map { chr(int(rand(256))) } 1 .. 17' > "$work/src/data/small.bin"
perl -e 'srand(10); print map { chr(int(rand(256))) } 1 .. 4096' > "$work/src/data/page.bin"
# Above where the medium code model's large data starts (65536 bytes).
perl -e 'srand(11); print map { chr(int(rand(256))) } 1 .. 70000' > "$work/src/data/wide.bin"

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

# The object route's step writes the object alone: beside no array's
# object, nor in its target's folder above (a multi-config generator's
# objects lie a folder down), is a definition of that array.
check_objects_alone() {
  local object name found=0
  while IFS= read -r object; do
    name=${object##*/} name=${name%.*}
    found=$((found + 1))
    [[ -z $(find "${object%/*}" "${object%/*/*}" -maxdepth 1 -name "$name.c") ]] ||
      fail "the object route left the definition of $name beside ${object#"$work/build/"}"
  done < <(find "$work/build" -path '*/datatools/*' -not -path '*/CMakeFiles/*' \( -name '*.o' -o -name '*.obj' \))
  ((found > 0)) || fail "no array took the object route"
}

run_checks() {  # launcher...
  check_objects_alone
  local program
  for program in ${programs:-check_c check_cxx check_alone}; do
    local binary=$work/build/$program
    [[ -f $binary ]] || binary=$binary.exe
    local out
    out=$(cd "$work/src/data" && "$@" "$binary" all_bytes.bin large.bin 2> "$work/run.err") ||
      fail "$program: $out $(cat "$work/run.err")"
    [[ $out == ok* ]] || fail "$program printed: $out"
  done
}

# Leaves the way (status 77) when a tool is missing; under CI fails instead.
# A tool given as "a|b" is found by either name.
need_tools() {  # tool...
  local tool name
  for tool in "$@"; do
    for name in ${tool//|/ }; do
      command -v "$name" > /dev/null && continue 2
    done
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || fail "${tool%%|*} is required here"
    echo "skipped: ${tool%%|*} is not installed"
    exit 77
  done
}

# The ways that find the package need the install.
need_install() {
  [[ -f $prefix/lib/cmake/datatools/datatoolsConfig.cmake ]] || fail "no install of datatools in '$prefix'"
}

byte_sum() {  # file
  od -An -tu1 -v "$1" | awk '{for (i = 1; i <= NF; ++i) s += $i} END {print s + 0}'
}

# The x86-64 ELF objects of the arrays, read by the real readers: the
# aligned loops run, the CET-marked library keeps IBT and SHSTK and exports
# no array, and the -m32 library holds 32-bit objects only.
check_elf() {
  local small page out
  small=$(byte_sum "$work/src/data/small.bin") page=$(byte_sum "$work/src/data/page.bin")
  out=$("$work/build/aligned") || fail "aligned: the program failed (status $?)"
  [[ $out == "$small $page $((small + page))" ]] || fail "aligned printed $out, not $small $page $((small + page))"
  out=$(readelf -n "$work/build/libhardened.so")
  [[ $out == *"x86 feature: IBT, SHSTK"* ]] || fail "libhardened.so lost its CET marks: $out"
  out=$(nm -D --defined-only "$work/build/libhardened.so")
  [[ $out == *hardened_sum* && $out != *hardened_small* && $out != *hardened_page* ]] ||
    fail "libhardened.so exports: $out"
  out=$(readelf -h "$work/build/libnarrow.a" | grep 'Class:' | sort | uniq -c)
  [[ $out =~ ^\ *2\ +Class:\ +ELF32$ ]] || fail "libnarrow.a holds other than two ELF32 objects: $out"
}

# What readelf says of an array in an object, with nothing of its name: the
# ELF header's target, the symbol's size, type, binding and visibility, its
# section's name (without the array's own suffix), type and flags (its
# alignment, which may be higher, apart), the program properties of the notes (CET's among them) and the
# stack note's flags.
elf_facts() {  # object symbol
  local object=$1 symbol=$2 section
  readelf -W -h "$object" | awk '/^  (Class|Data|OS\/ABI|Machine|Flags):/ { print "header:" $0 }'
  readelf -W -s "$object" | awk -v name="$symbol" '$8 == name { print "symbol: size " $3 ", " $4 " " $5 " " $6 }'
  section=$(readelf -W -s "$object" | awk -v name="$symbol" '$8 == name { print $7 }')
  readelf -W -S "$object" | awk -v number="$section" -v suffix=".$symbol" '
    { line = $0; sub(/^  \[ */, "", line); sub(/\]/, "", line); n = split(line, f, / +/) }
    /^  \[ *[0-9]+\]/ && f[1] == number { name = f[2]; if (substr(name, length(name) - length(suffix) + 1) == suffix)
      name = substr(name, 1, length(name) - length(suffix)) ".NAME"
      print "section: " name " " f[3] " flags " (n == 11 ? f[8] : "-") }
    /^  \[ *[0-9]+\]/ && f[2] == ".note.GNU-stack" { print "stack note: flags " (n == 11 ? f[8] : "-") }'
  readelf -W -n "$object" | awk '/Properties:|feature|ISA/ { sub(/^ +/, ""); print "note: " $0 }'
}

# The alignment of the section that holds an object's symbol.
elf_alignment() {  # object symbol
  local section
  section=$(readelf -W -s "$1" | awk -v name="$2" '$8 == name { print $7 }')
  readelf -W -S "$1" | awk -v number="$section" '
    { line = $0; sub(/^  \[ */, "", line); sub(/\]/, "", line); n = split(line, f, / +/) }
    /^  \[ *[0-9]+\]/ && f[1] == number { print f[n] }'
}

# What llvm-readobj says of an array in a Mach-O object, with nothing of its
# name: the CPU, the symbol's kind (external, private external), type,
# section and flags, and that section's segment, type and attributes; and
# the section's alignment alone (macho_alignment).
macho_facts() {  # object symbol
  llvm-readobj --file-headers --sections --symbols "$1" | awk -v name="_$2" '
    /^  CpuType:|^  CpuSubType:/ { print "header:" $0 }
    /^  Section \{/ { in_section = 1 }
    in_section && /^    Name:/ { section = $2 }
    in_section && /^    (Segment|Type|Attributes|Reserved)/ { facts[section] = facts[section] " " $0 }
    /^  Symbol \{/ { in_section = 0; in_symbol = 1; lines = "" }
    in_symbol && /^    Name:/ { symbol = $2; next }
    in_symbol && /^    (PrivateExtern|Extern|Type:|RefType:|Flags)/ { lines = lines " " $0 }
    in_symbol && /^    Section:/ { found_section = $2; lines = lines " Section: " $2 }
    in_symbol && /^  \}/ { in_symbol = 0; if (symbol == name) { print "symbol:" lines; found = found_section } }
    END { gsub(/ +/, " ", facts[found]); print "section: " found facts[found] }'
}
macho_alignment() {  # object symbol
  local section
  section=$(llvm-readobj --symbols "$1" | awk -v name="_$2" '/^    Name:/ { symbol = $2 }
    /^    Section:/ && symbol == name { print $2 }')
  llvm-readobj --sections "$1" | awk -v name="$section" '/^    Name:/ { section = $2 }
    /^    Alignment:/ && section == name { print 2 ^ $2 }'
}

# Each pair_* library of pairs/: the default route's object says what the
# compiler's own object of the same definition says, fact by fact.
check_pairs() {  # elf|macho pairs build-folder [configuration]
  local format=$1 pairs=$2 folder=$3/pairs config=${4:-} library case object text count=0 suffix=o
  for library in $(find "$folder" -name 'libpair_*.a' ${config:+-path "*/$config/*"} | sort); do
    case=${library##*/libpair_}
    case=${case%.a}
    object=$(find "$folder" -path "*datatools/pair_$case/${config:+$config/}${case}_object.$suffix")
    text=$(find "$folder" -path "*/pair_$case.dir/${config:+$config/}*${case}_text.c.$suffix")
    [[ -f $object && -f $text ]] || fail "pair_$case${config:+ ($config)}: no object ('$object') or no compiled definition ('$text')"
    diff <(${format}_facts "$text" "${case}_text") <(${format}_facts "$object" "${case}_object") > "$work/pair.diff" ||
      fail "pair_$case${config:+ ($config)}: the object (>) is not what the compiler made of the definition (<):
$(cat "$work/pair.diff")"
    (($(${format}_alignment "$object" "${case}_object") >= $(${format}_alignment "$text" "${case}_text"))) ||
      fail "pair_$case${config:+ ($config)}: the object's alignment is below the compiler's"
    count=$((count + 1))
  done
  ((count == pairs)) || fail "found $count of the $pairs pairs${config:+ of $config} in $folder"
}

# Mistakes a configure step must refuse, each with its own words. FIRST and
# SECOND, when set, are the lines of two sibling folders of that name.
refused() {  # expected-words cmake-lines...
  local expected=$1 folder
  shift
  rm -rf "$work/refused" && mkdir "$work/refused"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' "$@" > "$work/refused/CMakeLists.txt"
  echo 'int main() {}' > "$work/refused/app.cpp"
  for folder in first second; do
    local lines=${folder^^}
    [[ -z ${!lines:-} ]] || { mkdir "$work/refused/$folder" && printf '%s\n' "${!lines}" > "$work/refused/$folder/CMakeLists.txt"; }
  done
  if out=$(cmake -S "$work/refused" -B "$work/refused/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" 2>&1); then
    fail "configured although: $expected"
  fi
  [[ $out == *"$expected"* ]] || fail "no word on: $expected: $out"
}

case $mode in
package)
  need_install
  configure -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_BROKEN_INPUT="$work/src/data/broken.bin"
  out=$(build_all) || fail "first build: $out"
  run_checks
  check_elf
  check_pairs elf 14 "$work/build"
  # Targets that compile alike share a template: the 20 libraries and
  # assets_static one (the first one's), the two programs one.
  templates=$(grep -c 'Building C object CMakeFiles/datatools_template_alike_' <<< "$out" || true)
  ((templates == 0)) || fail "20 libraries that compile as assets_static does compiled $templates templates"
  [[ $out != *datatools_template_check_cxx.dir* ]] || fail "check_cxx compiled a template of its own: $out"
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
  # Above 65535 bytes the array is made by pieces; the resource keeps the
  # limit of its header's length field, which the step's line names.
  perl -e 'print "x" x 65536' > "$work/src/data/broken.bin"
  for attempt in 1 2; do
    if out=$(cmake --build "$work/build" --target broken 2>&1); then fail "a too large resource built: $out"; fi
    [[ $out == *"resstamp: too large: 65536 bytes, at most 65535: input '$work/src/data/broken.bin'"* ]] ||
      fail "no too-large line (attempt $attempt): $out"
    [[ $out != *"mkarray: too large"* ]] || fail "the array's step refused the input: $out"
    [[ ! -e $work/build/resources/broken.res ]] || fail "the failed step left its output"
  done
  perl -e 'print "x" x 65535' > "$work/src/data/broken.bin"
  out=$(cmake --build "$work/build" --target broken 2>&1) || fail "the mended input did not build: $out"

  refused "NAME 'class' is a keyword of C or C++" 'project(keyword LANGUAGES C CXX)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_executable(app app.cpp)' 'mkarray_add_array(app NAME class INPUT app.cpp)'
  # A header named as the system's would be found by its #include <...>; in any case.
  for name in stdio Time; do
    refused "NAME '$name' is the name of a C or POSIX header" 'project(header LANGUAGES C CXX)' \
      'find_package(datatools CONFIG REQUIRED)' 'add_executable(app app.cpp)' "mkarray_add_array(app NAME $name INPUT app.cpp)"
  done
  refused "OUTPUT is the INPUT" 'project(same LANGUAGES C CXX)' 'find_package(datatools CONFIG REQUIRED)' \
    'add_executable(app app.cpp)' \
    'resstamp_add_resource(app INPUT app.cpp OUTPUT ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp TYPE AB ID 1)'
  refused "mkarray_add_array: the C language is not enabled" 'project(cxx_only LANGUAGES CXX)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_executable(app app.cpp)' \
    'mkarray_add_array(app NAME logo INPUT app.cpp ROUTE OBJECT)'
  # C enabled in a subfolder only: the folder above has no C rules.
  FIRST='enable_language(C)' refused "enable_language(C) there" 'project(c_below LANGUAGES CXX)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_subdirectory(first)' 'add_executable(app app.cpp)' \
    'mkarray_add_array(app NAME logo INPUT app.cpp)'
  refused "logo_interface is an INTERFACE library" 'project(interface LANGUAGES C CXX)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_library(logo_interface INTERFACE)' \
    'mkarray_add_array(logo_interface NAME logo INPUT app.cpp)'
  # The package found in each of two sibling folders: the second refuses as the first would.
  FIRST='find_package(datatools CONFIG REQUIRED)' \
    SECOND=$'find_package(datatools CONFIG REQUIRED)\nadd_executable(app ../app.cpp)\nmkarray_add_array(app NAME int INPUT ../app.cpp)' \
    refused "NAME 'int' is a keyword of C or C++" 'project(siblings LANGUAGES C CXX)' 'add_subdirectory(first)' \
    'add_subdirectory(second)'
  ;;
subdirectory)
  configure -DDATATOOLS_FROM=subdirectory -DDATATOOLS_SOURCE="$source" -DCMAKE_BUILD_TYPE=
  # The step's own reader, built from the source folder, answers the probe.
  if [[ $(uname -m) == x86_64 ]]; then
    grep -q "datatools: the C compiler makes ELF objects for x86-64" "$work/configure.log" ||
      fail "the probe got no answer from the source folder's reader: $(grep datatools: "$work/configure.log")"
  fi
  out=$(build_all) || fail "build: $out"
  [[ ! -e $work/build/datatools/tests ]] || fail "the added datatools built its tests"
  run_checks
  # The keyword table holds in the folder that added datatools and in its siblings.
  added="add_subdirectory([==[$source]==] datatools)"
  refused "NAME 'int' is a keyword of C or C++" 'project(parent LANGUAGES C CXX)' "$added" \
    'add_executable(app app.cpp)' 'mkarray_add_array(app NAME int INPUT app.cpp)'
  SECOND=$'add_executable(app ../app.cpp)\nmkarray_add_array(app NAME int INPUT ../app.cpp)' \
    refused "NAME 'int' is a keyword of C or C++" 'project(sibling LANGUAGES C CXX)' "$added" 'add_subdirectory(second)'
  ;;
cross)
  need_tools x86_64-w64-mingw32-gcc-posix wine
  need_install
  configure -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
    -Ddatatools_DIR="$prefix/lib/cmake/datatools"
  out=$(build_all) || fail "cross build: $out"
  template=$(find "$work/build/bigobj" -name 'datatools_template.c.obj')
  [[ $(od -An -tx1 -N4 "$template" | xargs) == "00 00 ff ff" ]] || fail "the template of bigobj/ is no big object"
  WINEDEBUG=-all programs="check_c check_cxx check_alone bigobj/check_bigobj" run_checks wine
  ;;
clang)
  need_tools clang clang++
  need_install
  CC=clang CXX=clang++ configure -DCMAKE_PREFIX_PATH="$prefix"
  out=$(build_all) || fail "build: $out"
  run_checks
  check_elf
  check_pairs elf 14 "$work/build"
  ;;
wasm)
  need_tools clang llvm-ar wasm-ld
  need_install
  configure -DCMAKE_TOOLCHAIN_FILE="$work/src/wasm32.cmake" -Ddatatools_DIR="$prefix/lib/cmake/datatools"
  grep -q "datatools: the C compiler makes WebAssembly objects" "$work/configure.log" ||
    fail "the compiler's objects not found WebAssembly: $(cat "$work/configure.log")"
  out=$(build_all) || fail "build: $out"
  [[ $out != *all_bytes.c.o* && $out != *large.c.o* ]] || fail "a definition was compiled (the text route): $out"
  check_objects_alone
  [[ $out == *"Building C object CMakeFiles/web.dir/datatools/web/small.c.o"* ]] ||
    fail "the ROUTE TEXT definition was not compiled: $out"
  for name in all_bytes large small; do
    member=$(llvm-ar t "$work/build/libweb.a" | grep "^$name\.") || fail "libweb.a holds no object of $name"
    [[ $(llvm-ar p "$work/build/libweb.a" "$member" | od -An -tx1 -N4 | xargs) == "00 61 73 6d" ]] ||
      fail "libweb.a holds no WebAssembly object of $name"
  done
  exports=()
  for name in all_bytes large small; do exports+=(--export="$name" --export="web_${name}_size"); done
  out=$(wasm-ld --no-entry "${exports[@]}" -o "$work/web.wasm" "$work/build/libweb.a" 2>&1) || fail "wasm-ld: $out"
  if ! command -v node > /dev/null; then
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || fail "node is required here"
    echo "consumer (wasm): built and linked; not run (no node)"
    exit 0
  fi
  # Each array's size by sizeof in the module, and its bytes at its address in the module's memory.
  # shellcheck disable=SC2016  # JavaScript, which the shell does not expand
  out=$(cd "$work/src/data" && node --input-type=module -e '
    import { readFileSync } from "node:fs";
    const { instance } = await WebAssembly.instantiate(readFileSync(process.argv[1]), {});
    for (const [name, file] of [["all_bytes", "all_bytes.bin"], ["large", "large.bin"], ["small", "small.bin"]]) {
      const input = readFileSync(file);
      const size = instance.exports[`web_${name}_size`]();
      const bytes = Buffer.from(new Uint8Array(instance.exports.memory.buffer, instance.exports[name].value, size));
      if (size !== input.length || !bytes.equals(input)) { console.log(`${name}: ${size} bytes, not the input`); process.exit(1); }
    }
    console.log("ok");' "$work/web.wasm" 2>&1) || fail "the module under Node: $out"
  [[ $out == ok ]] || fail "the module under Node printed: $out"
  ;;
macho)
  need_tools clang llvm-ar llvm-nm llvm-readobj "llvm-lipo|llvm-lipo-14" "ld64.lld|ld64.lld-14"
  need_install
  configure -DCMAKE_TOOLCHAIN_FILE="$work/src/arm64-macos.cmake" -Ddatatools_DIR="$prefix/lib/cmake/datatools"
  grep -q "datatools: the C compiler makes Mach-O objects" "$work/configure.log" ||
    fail "the compiler's objects not found Mach-O: $(cat "$work/configure.log")"
  out=$(build_all) || fail "build: $out"
  [[ $out != *"datatools/apple/all_bytes.c.o"* ]] || fail "the definition was compiled (the text route): $out"
  check_objects_alone
  member=$(llvm-ar t "$work/build/libapple_static.a" | grep '^all_bytes\.') || fail "libapple_static.a holds no array"
  [[ $(llvm-ar p "$work/build/libapple_static.a" "$member" | od -An -tx1 -N4 | xargs) == "cf fa ed fe" ]] ||
    fail "libapple_static.a holds no 64-bit Mach-O object of the array"
  # Each array's bytes in the program's image, at its symbol's address.
  llvm-readobj --sections "$work/build/apple" | awk '/^    Address:/ { a = $2 } /^    Size:/ { s = $2 }
    /^    Offset:/ { print a, s, $2 }' > "$work/sections"
  for array in all_bytes:all_bytes.bin large:large.bin; do
    address=$(llvm-nm "$work/build/apple" | awk -v name="_${array%%:*}" '$3 == name { print $1 }')
    [[ -n $address ]] || fail "the program has no symbol _${array%%:*}"
    offset=""
    while read -r start size at; do
      ((16#$address >= start && 16#$address < start + size)) && offset=$((at + 16#$address - start))
    done < "$work/sections"
    size=$(stat -c %s "$work/src/data/${array#*:}")
    if [[ -z $offset ]] || ! cmp -s -n "$size" -i "$offset:0" "$work/build/apple" "$work/src/data/${array#*:}"; then
      fail "the program's image does not hold ${array#*:} at _${array%%:*}"
    fi
  done
  llvm-nm "$work/build/apple" | grep -q ' S _large$' || fail "_large is not read-only in the program"
  check_pairs macho 12 "$work/build"
  # A target that names its own architecture: its arrays' objects are of it, as its code is.
  for member in $(llvm-ar t "$work/build/libapple_x86.a"); do
    [[ $(llvm-ar p "$work/build/libapple_x86.a" "$member" | od -An -tx1 -j4 -N4 | xargs) == "07 00 00 01" ]] ||
      fail "$member in libapple_x86.a is not of x86-64, the target's architecture"
  done
  # Two -arch among a target's options: the text route, and ROUTE OBJECT refused naming them.
  grep -q 'datatools/apple_two/all_bytes\.c\.o' "$work/build/build.ninja" ||
    fail "a target with two -arch options did not take the text route"
  if out=$(cmake "$work/build" -DCONSUMER_TWO_ARCH_OBJECT=ON 2>&1); then fail "ROUTE OBJECT configured for two -arch"; fi
  [[ $(tr -s '\n ' '  ' <<< "$out") == *"apple_two is built for several (arm64, x86_64)"* ]] ||
    fail "no word on ROUTE OBJECT for two -arch: $out"
  # Two architectures make universal files (clang calls lipo, LLVM's here;
  # a sysroot that is a folder spares CMake the search for an SDK): the text
  # route, and ROUTE OBJECT refused naming them.
  mkdir "$work/bin"
  PATH=$work/bin:$PATH
  ln -s "$(command -v llvm-lipo || command -v llvm-lipo-14)" "$work/bin/lipo"
  rm -rf "$work/build"
  configure -DCMAKE_TOOLCHAIN_FILE="$work/src/arm64-macos.cmake" \
    -Ddatatools_DIR="$prefix/lib/cmake/datatools" -DCMAKE_OSX_ARCHITECTURES="arm64;x86_64" -DCMAKE_OSX_SYSROOT=/
  out=$(build_all) || fail "build of two architectures: $out"
  [[ $out == *"datatools/apple/all_bytes.c.o"* ]] || fail "several architectures did not take the text route: $out"
  architectures=" $(lipo -archs "$work/build/apple") "
  [[ $architectures == *" arm64 "* && $architectures == *" x86_64 "* ]] ||
    fail "the program is not one of arm64 and x86_64:$architectures"
  if out=$(cmake "$work/build" -DCONSUMER_ROUTE_OBJECT=ON 2>&1); then fail "ROUTE OBJECT configured for two architectures"; fi
  [[ $(tr -s '\n ' '  ' <<< "$out") == *"ROUTE OBJECT writes an object of one architecture, and apple_static is built for several (arm64, x86_64)"* ]] ||
    fail "no word on ROUTE OBJECT for two architectures: $out"
  if out=$(cmake "$work/build" -DCONSUMER_ROUTE_OBJECT=OFF -DCONSUMER_READ_ONLY=ON 2>&1); then
    fail "READ_ONLY configured for two architectures"
  fi
  [[ $(tr -s '\n ' '  ' <<< "$out") == *"the text route is taken here because apple_static is built for several architectures (arm64, x86_64)"* ]] ||
    fail "READ_ONLY for two architectures refused without the reason: $out"
  ;;
multiconfig)
  need_install
  cmake -S "$work/src" -B "$work/build" -G "Ninja Multi-Config" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CONFIGURATION_TYPES="Debug;Release" -DCMAKE_CROSS_CONFIGS=all > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure"; }
  # Both configurations at once, in one ninja: it refuses two rules that make one file.
  out=$(cmake --build "$work/build" --config Debug --target all:all 2>&1) || fail "both configurations: $out"
  for config in Debug Release; do
    programs="$config/check_c $config/check_cxx $config/check_alone" run_checks
    [[ $(uname -m) != x86_64 ]] || check_pairs elf 14 "$work/build" $config
  done
  for config in Debug Release Debug Release; do
    out=$(cmake --build "$work/build" --config $config 2>&1) || fail "build of $config: $out"
    [[ $out == *"ninja: no work to do"* ]] || fail "switching to $config did work: $out"
  done
  ;;
formats)
  need_tools clang llvm-ar llvm-lib x86_64-w64-mingw32-gcc
  need_install
  # what | the compiler and its flags | the archiver's format (lib: llvm-lib) | what datatools-run says of the library
  rows=(
    'ELF in a GNU archive|clang --target=x86_64-linux-gnu|gnu|ELF x86-64'
    'ELF in a BSD archive|clang --target=aarch64-linux-gnu|bsd|ELF AArch64'
    'COFF in a Microsoft library|clang --target=x86_64-pc-windows-msvc|lib|COFF x86-64'
    'big COFF by MinGW|x86_64-w64-mingw32-gcc -Wa,-mbig-obj|gnu|COFF x86-64'
    'WebAssembly|clang --target=wasm32|gnu|WebAssembly wasm32'
    'Mach-O in a Darwin archive|clang --target=x86_64-apple-macos|darwin|Mach-O x86_64'
    'XCOFF|clang --target=powerpc-ibm-aix -fintegrated-as|gnu|refused: nor a COFF object'
    'LLVM bitcode|clang --target=x86_64-linux-gnu -flto|gnu|refused: LLVM bitcode'
    'ARM64EC|clang-19 --target=arm64ec-pc-windows-msvc|gnu|refused: nor a COFF object of x86-64, i386, ARM64 or ARMNT'
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r what compiler archiver expected <<< "$row"
    need_tools "${compiler%% *}"
    rm -rf "$work/format" && mkdir "$work/format"
    # A long member name, which each archiver keeps in its own way.
    object=$work/format/datatools_template.c.o
    $compiler -w -c -o "$object" "$source/cmake/datatools_template.c" || fail "$what: no object"
    if [[ $archiver == lib ]]; then
      llvm-lib /out:"$work/format/probe.lib" "$object" > /dev/null
    else
      llvm-ar qc --format=$archiver "$work/format/probe.lib" "$object"
      llvm-ar s "$work/format/probe.lib" 2> /dev/null || true  # an index in front, where the archiver makes one
    fi
    if out=$("$prefix/bin/datatools-run" --describe-template "$work/format/probe.lib" 2>&1); then
      [[ $out == "$expected" ]] || fail "$what: described as '$out', not '$expected'"
    else
      [[ $expected == "refused: "* && $out == *"${expected#refused: }"* ]] || fail "$what: refused: $out"
    fi
  done

  # Through the helpers, static libraries compiled only: ARM64EC, whose
  # templates the step cannot follow, takes the text route and refuses ROUTE
  # OBJECT with the step's reason; clang-cl's templates stay objects under
  # -flto=thin and CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE.
  need_tools clang-cl-14 lld-link-14 llvm-lib-14
  mkdir "$work/formats"
  cp -r "$work/src/data" "$work/formats/"
  printf 'int f(void) { return 0; }\n' > "$work/formats/lib.c"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(formats LANGUAGES C)' \
    'find_package(datatools CONFIG REQUIRED)' 'add_library(thin STATIC lib.c)' \
    'target_compile_options(thin PRIVATE ${LTO})' 'mkarray_add_array(thin NAME all_bytes INPUT data/all_bytes.bin ${ROUTE})' \
    'set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ${IPO})' 'add_library(ipo STATIC lib.c)' \
    'mkarray_add_array(ipo NAME all_bytes INPUT data/all_bytes.bin ${ROUTE})' > "$work/formats/CMakeLists.txt"
  # compiler | its flags | the system CMake is told | the archiver | LTO | the route the helpers take
  # (LLVM 14's archivers read no ARM64EC object and no LLVM 19 bitcode)
  for row in 'clang-19|--target=arm64ec-pc-windows-msvc|Generic|llvm-ar|OFF|TEXT' \
    'clang-cl-14|--target=x86_64-pc-windows-msvc|Windows|llvm-lib-14|ON|OBJECT'; do
    IFS='|' read -r compiler flags system archiver lto route <<< "$row"
    rm -rf "$work/build"
    lto_option=""
    [[ $lto == ON ]] && lto_option=-flto=thin
    cmake -S "$work/formats" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME="$system" \
      -DCMAKE_C_COMPILER="$compiler" -DCMAKE_C_FLAGS="$flags" -DIPO="$lto" -DLTO="$lto_option" \
      -DCMAKE_AR="$(command -v "$archiver")" \
      -DCMAKE_LINKER=lld-link-14 -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
      -Ddatatools_DIR="$prefix/lib/cmake/datatools" > "$work/configure.log" 2>&1 ||
      { cat "$work/configure.log"; fail "$compiler: configure"; }
    out=$(build_all) || fail "$compiler: build: $out"
    for library in thin ipo; do
      if [[ $route == OBJECT ]]; then
        [[ $out != *"datatools/$library/all_bytes.c.obj"* ]] || fail "$compiler: $library took the text route: $out"
        [[ $(od -An -tx1 -N2 "$work/build/datatools/$library/all_bytes.obj" | xargs) == "64 86" ]] ||
          fail "$compiler: $library's array is no x86-64 COFF object"
        check_objects_alone
      else
        [[ $out == *"datatools/$library/all_bytes.c.obj"* ]] || fail "$compiler: $library took the object route: $out"
      fi
    done
    if [[ $route == TEXT ]]; then
      if out=$(cmake "$work/build" -DROUTE="ROUTE;OBJECT" 2>&1); then fail "$compiler: ROUTE OBJECT configured"; fi
      [[ $(tr -s '\n ' '  ' <<< "$out") == *"ROUTE OBJECT cannot be taken: datatools-run refuses"*"nor a COFF object"* ]] ||
        fail "$compiler: ROUTE OBJECT refused without the step's reason: $out"
    fi
  done
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "consumer ($mode): ok"
