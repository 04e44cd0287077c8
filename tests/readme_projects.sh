#!/usr/bin/env bash
# The README's whole CMake project as printed (its CMakeLists.txt, main.c and
# commands, found by their markers) against an install of datatools in
# PREFIX, in a folder whose path holds a blank and Japanese: the program
# prints the embedded file's bytes exactly, and by the object route the
# build folder holds no definition. Then the README's Make and Meson
# projects (the first block of each one's section) with the same main.c.
#   tests/readme_projects.sh README PREFIX
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
prefix=$(cd "$2" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
project="$scratch/hello ロゴ"
mkdir -p "$project"
block() {  # marker -> the fenced block after the marker line, as it stands
  sed -n "/^<!-- $1 -->\$/,/^\`\`\`\$/p" "$readme" | sed '1,2d;$d'
}
block readme-cmake-lists > "$project/CMakeLists.txt"
block readme-cmake-main > "$project/main.c"
block readme-cmake-commands > "$project/commands.sh"
for file in CMakeLists.txt main.c commands.sh; do
  [[ -s $project/$file ]] || { echo "FAILED: no $file found in $readme"; exit 1; }
done
grep -q '^build/hello$' "$project/commands.sh" || { echo "FAILED: the commands do not run build/hello"; exit 1; }

# The commands as printed, with the install found as a user's would be; the
# program's output kept apart from the build's.
sed -i 's|^build/hello$|build/hello > hello.out|' "$project/commands.sh"
if ! (cd "$project" && CMAKE_PREFIX_PATH=$prefix PATH=$prefix/bin:$PATH sh -e commands.sh > build.log 2>&1); then
  echo "FAILED: the project did not build as printed: $(cat "$project/build.log")"
  exit 1
fi
cmp "$project/greeting.txt" "$project/hello.out" ||
  { echo "FAILED: the program printed $(od -c "$project/hello.out"), not greeting.txt"; exit 1; }
# The helper's default route here is the object route, whose step writes the object alone.
[[ -f $project/build/datatools/hello/greeting.o ]] || { echo "FAILED: the README's project took no object route"; exit 1; }
definitions=$(find "$project/build" -name greeting.c)
[[ -z $definitions ]] || { echo "FAILED: the object route left a definition: $definitions"; exit 1; }
echo "README CMake project: built as printed, the program prints $(wc -c < "$project/greeting.txt") bytes of greeting.txt"

section_block() {  # heading fence -> the first block of that fence in the README's section
  awk -v heading="## $1" -v fence="\`\`\`$2" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && !taking && $0 == fence { taking = 1; next }
    taking && $0 == "```" { exit }
    taking { print }' "$readme"
}
# Each build system's project: its build file, how it is built, the program.
projects=(
  "Make|make|Makefile|make|./hello"
  "Meson|meson|meson.build|meson setup build && meson compile -C build|build/hello")
for row in "${projects[@]}"; do
  IFS='|' read -r name fence file commands program <<< "$row"
  if ! command -v "${commands%% *}" > /dev/null; then
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: ${commands%% *} is required here"; exit 1; }
    echo "README $name project: ${commands%% *} is not installed"
    continue
  fi
  folder="$scratch/$name ロゴ"
  mkdir -p "$folder"
  section_block "$name" "$fence" > "$folder/$file"
  [[ -s $folder/$file ]] || { echo "FAILED: no $file found in the README's $name section"; exit 1; }
  cp "$project/main.c" "$project/greeting.txt" "$folder/"
  printf 'farewell\n' > "$folder/farewell.txt"
  if ! (cd "$folder" && PATH=$prefix/bin:$PATH sh -ec "$commands" > build.log 2>&1); then
    echo "FAILED: the README's $name project did not build as printed: $(cat "$folder/build.log")"
    exit 1
  fi
  (cd "$folder" && "$program" > hello.out) || { echo "FAILED: the README's $name program failed"; exit 1; }
  cmp "$folder/greeting.txt" "$folder/hello.out" ||
    { echo "FAILED: the $name program printed $(od -c "$folder/hello.out"), not greeting.txt"; exit 1; }
  echo "README $name project: built as printed, the program prints greeting.txt"
done
