#!/usr/bin/env bash
# The README's whole CMake project as printed (its CMakeLists.txt, main.c and
# commands, found by their markers) against an install of datatools in
# PREFIX, in a folder whose path holds a blank and Japanese: the program
# prints the embedded file's bytes exactly.
#   tests/readme_cmake_project.sh README PREFIX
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
echo "README CMake project: built as printed, the program prints $(wc -c < "$project/greeting.txt") bytes of greeting.txt"
