#!/usr/bin/env bash
# The CMake helpers with awkward names, through one generator. One project
# holds every name of the table at once: as the name of an input, stamped
# into a resource of that name which is embedded in turn ("res"; "in", the
# input embedded directly, where the resource's name is refused), and as a
# folder ("dir": a subfolder whose library embeds a file of its own, so that
# both the source and the generated files lie in that folder). The build
# folder is reached through a symbolic link. Checked: a clean -j8 build (an
# input made by an ordinary add_custom_command included); a second build
# that does nothing; touched inputs that run their steps and compile no
# source that includes an unchanged header; inputs of another size that
# change the headers and the program; deleted outputs made again; no
# definition of an array by the object route in the build folder. Inputs
# that the generated files' paths cannot carry (a ';' under Ninja) are
# stamped into resources of plain names, and so is a file of the folder of
# every carried byte, each with TYPE and ID holding ';'. What the generator
# cannot carry, read from the helpers' own table, is refused at configure
# time, naming the character. A renamed array leaves no header behind.
#   tests/cmake_routes.sh Ninja|"Unix Makefiles" BUILD    (BUILD: a datatools build folder)
set -euo pipefail
generator=$1
build=$(cd "$2" && pwd)

if [[ $generator == Ninja ]] && ! command -v ninja > /dev/null; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: ninja is required here"; exit 1; }
  echo "skipped: ninja is not installed"
  exit 77
fi
family=ninja
[[ $generator == *Makefiles ]] && family=make

# label | the bytes ("\$": a backslash that ends the name)
table=(
  'blank| '
  'hash|#'
  'dollar|$'
  'semicolon|;'
  'quote|'"'"
  'double quote|"'
  'ampersand|&'
  'colon|:'
  'equals|='
  'percent|%'
  'brackets|[1]'
  'backslash|\'
  'trailing backslash|\$'
  'Japanese|ロゴ'
)

# What each generator must refuse comes from the helpers' own table of what
# a path cannot hold: a character a line, who cannot carry it, in which
# paths, and why.
uncarried=$(sed -n '/^function(_datatools_uncarried_table/,/^]==]/{/^function(/d;/set(/d;/^]==]/d;p;}' \
  "$(dirname "$0")/../cmake/datatoolsPathChecks.cmake")
[[ $(wc -l <<< "$uncarried") -gt 10 ]] || { echo "FAILED: no table of uncarried characters in the helpers"; exit 1; }
refused_by() {  # bytes input|output -> the generator families that refuse them there
  local family character who roles why refusers=""
  for family in ninja make; do
    while read -r character who roles why; do
      [[ $1 == *"$character"* && ($roles == any || $2 == output) ]] || continue
      [[ $who == cmake || $who == all || $who == "$family" ]] && refusers+=" $family" && break
    done <<< "$uncarried"
  done
  echo "$refusers"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src/data" "$src/try" "$work/build.real"
ln -s build.real "$work/build"
failures=0
fail() {
  echo "FAILED ($generator): $*" >&2
  failures=$((failures + 1))
}

# The file and folder names of a row.
names() {  # row -> sets name, folder
  local bytes
  IFS='|' read -r _ bytes _ <<< "${table[$1]}"
  if [[ $bytes == '\$' ]]; then
    name='x\' folder='d\'
  else
    name=x${bytes}y folder=d$bytes
  fi
}
cmake_escaped() {  # for a quoted CMake argument
  printf '%s' "$1" | sed 's/[\\"$]/\\&/g'
}

# Every use of each row goes into the project, or into try/<row>-<use>.cmake
# when this generator refuses it.
printf 'A' > "$src/data/plain.bin"
cat > "$src/CMakeLists.txt" << 'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(routes LANGUAGES C)
find_package(datatools CONFIG REQUIRED)
add_executable(app main.c)
# A use tried on its own, which the generator refuses.
if(DEFINED TRY)
  include("${CMAKE_CURRENT_SOURCE_DIR}/try/${TRY}.cmake")
  return()
endif()
# Made by an ordinary command and asked for by a step: the two are ordered.
add_custom_command(OUTPUT made/made.bin
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/plain.bin made/made.bin
  DEPENDS data/plain.bin)
# Renamed, while main.c still includes made.h.
if(RENAMED)
  mkarray_add_array(app NAME made_renamed INPUT ${CMAKE_CURRENT_BINARY_DIR}/made/made.bin)
else()
  mkarray_add_array(app NAME made INPUT ${CMAKE_CURRENT_BINARY_DIR}/made/made.bin)
endif()
CMAKE
arrays=(made folder folder_res dir) refusals=() source_folder=f output_folder=d
for row in "${!table[@]}"; do
  IFS='|' read -r label bytes <<< "${table[row]}"
  input_refused=$(refused_by "$bytes" input) output_refused=$(refused_by "$bytes" output)
  names "$row"
  printf 'in%s' "$row" > "$src/data/$name"
  in_refused="" out_refused=""
  [[ " $input_refused " == *" $family "* ]] && in_refused=yes
  [[ " $output_refused " == *" $family "* ]] && out_refused=yes
  # TYPE and ID hold ';' too, which must reach resstamp within one argument each.
  quoted_name=$(cmake_escaped "$name")
  res=("resstamp_add_resource(app INPUT \"data/$quoted_name\" OUTPUT \"res/$quoted_name.res\" TYPE \";B\" ID \"$row;\")"
       "mkarray_add_array(app NAME res$row INPUT \"\${CMAKE_CURRENT_BINARY_DIR}/res/$quoted_name.res\")")
  in=("mkarray_add_array(app NAME in$row INPUT \"data/$quoted_name\")")
  stamp=("resstamp_add_resource(app INPUT \"data/$quoted_name\" OUTPUT res/stamp$row.res TYPE \";B\" ID \"$row;\")"
         "mkarray_add_array(app NAME stamp$row INPUT \"\${CMAKE_CURRENT_BINARY_DIR}/res/stamp$row.res\")")
  if [[ -z $in_refused && -z $out_refused ]]; then
    printf '%s\n' "${res[@]}" >> "$src/CMakeLists.txt"
    arrays+=("res$row")
  else
    if [[ -z $in_refused ]]; then
      # The input as it stands, and stamped into a resource of a plain name.
      printf '%s\n' "${in[@]}" "${stamp[@]}" >> "$src/CMakeLists.txt"
      arrays+=("in$row" "stamp$row")
    else
      printf '%s\n' "${in[@]}" > "$src/try/$row-in.cmake"
      refusals+=("$row-in")
    fi
    printf '%s\n' "${res[@]}" > "$src/try/$row-res.cmake"
    refusals+=("$row-res")
  fi
  # The folders of every name at once; one the generator refuses, alone.
  [[ -n $in_refused ]] || source_folder+=$bytes
  if [[ -z $in_refused && -z $out_refused ]]; then
    output_folder+=$bytes
  else
    mkdir -p "$src/$folder"
    printf 'add_library(lib%s OBJECT)\nmkarray_add_array(lib%s NAME dir%s INPUT in.bin)\n' "$row" "$row" "$row" \
      > "$src/$folder/CMakeLists.txt"
    printf 'add_subdirectory("%s")\n' "$(cmake_escaped "$folder")" > "$src/try/$row-dir.cmake"
    refusals+=("$row-dir")
  fi
done
# A source in a folder that holds every byte of an input's path, and a
# subfolder, where both the source and the generated files lie, that holds
# every byte of a generated file's path.
mkdir -p "$src/$source_folder" "$src/$output_folder"
printf 'folder' > "$src/$source_folder/in.bin"
printf 'dir' > "$src/$output_folder/in.bin"
printf 'add_library(lib OBJECT)\nmkarray_add_array(lib NAME dir INPUT in.bin)\n' > "$src/$output_folder/CMakeLists.txt"
{
  echo "mkarray_add_array(app NAME folder INPUT \"$(cmake_escaped "$source_folder")/in.bin\")"
  echo "resstamp_add_resource(app INPUT \"$(cmake_escaped "$source_folder")/in.bin\" OUTPUT res/folder.res TYPE \"A;\" ID \"7;\")"
  echo "mkarray_add_array(app NAME folder_res INPUT \"\${CMAKE_CURRENT_BINARY_DIR}/res/folder.res\")"
  echo "add_subdirectory(\"$(cmake_escaped "$output_folder")\")"
  echo 'target_link_libraries(app PRIVATE lib)'
} >> "$src/CMakeLists.txt"
{
  echo '#include <stdio.h>'
  printf '#include "%s.h"\n' "${arrays[@]}"
  echo 'static void show(const char* name, const char* bytes, unsigned size)'
  echo '{ unsigned sum = 0; for (unsigned i = 0; i < size; ++i) sum += (unsigned char)bytes[i]; printf("%s %u %u\n", name, size, sum); }'
  echo 'int main(void) {'
  for array in "${arrays[@]}"; do echo "    show(\"$array\", $array, sizeof $array);"; done
  echo '    return 0; }'
} > "$src/main.c"

# The file each array comes from, as it stands in the tree.
source_of() {  # array
  case $1 in
  made) echo "$work/build/made/made.bin" ;;
  folder_res) echo "$work/build/res/folder.res" ;;
  stamp*) echo "$work/build/res/$1.res" ;;
  folder) echo "$src/$source_folder/in.bin" ;;
  dir) echo "$src/$output_folder/in.bin" ;;
  in*) names "${1#in}" && echo "$src/data/$name" ;;
  res*) names "${1#res}" && echo "$work/build/res/$name.res" ;;
  esac
}
# The size and byte sum of each file, a line each, in one process for them all.
sizes_and_sums() {  # files...
  perl -e 'for my $name (@ARGV) {
    open(my $in, "<:raw", $name) or die "$name: $!\n";
    local $/;
    my $bytes = <$in> // "";
    my $sum = 0;
    $sum += $_ for unpack("C*", $bytes);
    print length($bytes), " $sum\n";
  }' -- "$@"
}
check_program() {  # stage
  local array index files=() summaries expected="" got
  for array in "${arrays[@]}"; do files+=("$(source_of "$array")"); done
  mapfile -t summaries < <(sizes_and_sums "${files[@]}")
  for index in "${!arrays[@]}"; do expected+="${arrays[index]} ${summaries[index]:-(unread)}"$'\n'; done
  got=$("$work/build/app") || { fail "$1: the program failed"; return; }
  [[ $got$'\n' == "$expected" ]] || fail "$1: the program holds"$'\n'"$(diff <(echo "$got") <(printf '%s' "$expected"))"
}
# The TYPE and ID each resource was stamped with: ";B" and the row number
# (given as "N;"), "A;" and 7 for the folder's.
check_stamps() {  # stage
  local array file type id
  for array in "${arrays[@]}"; do
    case $array in
    folder_res) type='41 3b' id=7 ;;
    res* | stamp*) type='3b 42' id=${array#res} && id=${id#stamp} ;;
    *) continue ;;
    esac
    file=$(source_of "$array")
    [[ $(od -An -tx1 -j2 -N2 "$file" | xargs) == "$type" ]] || fail "$1: $array's TYPE is $(od -An -tx1 -j2 -N2 "$file")"
    [[ $(od -An -tu2 -j6 -N2 --endian=little "$file" | xargs) == "$id" ]] || fail "$1: $array's ID is not $id"
  done
}
build_all() {  # stage
  cmake --build "$work/build" -j8 > "$work/build.log" 2>&1 || { fail "$1: build failed: $(tail -20 "$work/build.log")"; return 1; }
}
work_done() {
  grep -E "Embedding|Stamping|Generating|Building|Linking" "$work/build.log" || true
}
# A build that has nothing to do, run after each stage.
nothing_left() {  # stage
  build_all "after $1" || return
  [[ -z $(work_done) ]] || fail "after $1, a build of an unchanged tree did work: $(work_done)"
}
# app's arrays take the object route, whose step writes the object alone:
# no definition of theirs anywhere in the build folder. (lib, an object
# library, takes the text route.)
object_route_only() {  # stage
  local array definitions
  [[ -f $work/build/datatools/app/made.o ]] || { fail "$1: app took no object route"; return; }
  definitions=$(find "$work/build.real" -name '*.c' -printf '%f\n')
  for array in "${arrays[@]}"; do
    [[ $array == dir ]] || ! grep -qx "$array\.c" <<< "$definitions" ||
      fail "$1: the object route left the definition $array.c in the build folder"
  done
}
configure() {
  cmake -S "$src" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release -Ddatatools_DIR="$build" "$@" \
    > "$work/configure.log" 2>&1
}

configure || { cat "$work/configure.log"; fail "configure"; exit 1; }
build_all "clean build" && check_program "clean build" && check_stamps "clean build" && object_route_only "clean build"
nothing_left "the clean build"

inputs=("$src"/data/* "$src/$source_folder/in.bin" "$src/$output_folder/in.bin")

# Touched inputs run their steps and compile no source that includes an unchanged header.
touch "${inputs[@]}"
if build_all "touched inputs"; then
  for array in "${arrays[@]}"; do
    grep -q "Embedding .* as $array\$" "$work/build.log" || fail "touched inputs: $array was not embedded again"
  done
  ! grep -q "main.c.o" "$work/build.log" || fail "touched inputs: main.c compiled again, though no header changed"
  check_program "touched inputs"
fi
nothing_left "touched inputs"

# Inputs of another size change the headers and the program in one build.
for file in "${inputs[@]}"; do printf 'more' >> "$file"; done
build_all "inputs of another size" && check_program "inputs of another size"
nothing_left "inputs of another size"

# Deleted outputs are made again.
find "$work/build/" \( -path '*/datatools/*' -name '*.[cho]' -o -name '*.res' -o -name made.bin \) -delete
build_all "deleted outputs" && check_program "deleted outputs" && object_route_only "deleted outputs"
nothing_left "deleted outputs"

# A renamed array leaves no header behind: the source that still includes
# the old one fails to compile, naming it; named back, the project builds.
if configure -DRENAMED=ON; then
  [[ ! -e $work/build/datatools/app/include/made.h ]] || fail "rename: the old header is still there"
  if cmake --build "$work/build" > "$work/build.log" 2>&1; then
    fail "rename: built though main.c includes the old header"
  fi
  grep -q 'made\.h' "$work/build.log" || fail "rename: the failure does not name made.h: $(tail -5 "$work/build.log")"
else
  fail "rename: configure: $(tail -5 "$work/configure.log")"
fi
configure -DRENAMED=OFF || fail "rename: configure back"
build_all "named back" && check_program "named back"

# Each refused use on its own: the message names the character and the generator.
for tried in "${refusals[@]}"; do
  IFS='|' read -r label bytes _ <<< "${table[${tried%-*}]}"
  [[ $bytes == '\$' ]] && bytes='\'
  if configure -DTRY="$tried"; then
    fail "$label (${tried#*-}): configured although the generator cannot carry it"
    continue
  fi
  message=$(tr -s '\n ' '  ' < "$work/configure.log")  # CMake wraps its messages
  if [[ $bytes == '\' && $tried == *-dir ]]; then
    # CMake itself reads the backslash of add_subdirectory("d\\") as a separator.
    [[ $message == *"add_subdirectory given source"* ]] || fail "$label (dir): $message"
  elif [[ $message != *"holds '${bytes:0:1}', which the $generator generator cannot carry"* ]]; then
    fail "$label (${tried#*-}): no refusal naming the character: $message"
  fi
done

((failures == 0)) || exit 1
echo "cmake routes ($generator): ${#arrays[@]} arrays built, ${#refusals[@]} uses refused: ok"
