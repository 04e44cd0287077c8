#!/usr/bin/env bash
# The build examples of the manual pages, taken from their sources by the
# marker line before each (".\" example: NAME") and built as printed, with
# what the page says surrounds a fragment: each program prints its arrays'
# sizes and byte sums, which must be the files'. The Makefiles run under
# make -j4; a second make has nothing to do. The CMake fragments go into a
# project that defines viewer, against the installed package.
#   tests/man_examples.sh SOURCE PREFIX     (PREFIX: an install of datatools)
set -euo pipefail
source=$(cd "$1" && pwd)
prefix=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The literal block after the marker, as the page prints it.
example() {  # page name
  awk -v marker=".\\\\\" example: $2" '
    $0 == marker { found = 1; next }
    found == 1 && /^\.Bd/ { found = 2; next }
    found == 2 && /^\.Ed/ { exit }
    found == 2 { gsub(/\\e/, "\\"); gsub(/\\&/, ""); print }' "$source/man/$1.1.in"
}
# A C program that prints "NAME SIZE SUM" for each array, a line each.
program_of() {  # names...
  local name
  for name in "$@"; do printf '#include "%s.h"\n' "$name"; done
  echo '#include <stdio.h>'
  echo 'static void show(const char* n, const char* b, unsigned s) { unsigned t = 0, i;'
  echo '  for (i = 0; i < s; ++i) t += (unsigned char)b[i]; printf("%s %u %u\n", n, s, t); }'
  echo 'int main(void) {'
  for name in "$@"; do echo "  show(\"$name\", (const char*)$name, sizeof $name);"; done
  echo '  return 0; }'
}
summary() {  # name file
  perl -e 'local $/; open(my $f, "<:raw", $ARGV[1]) or die; my $b = <$f> // ""; my $s = 0;
    $s += $_ for unpack("C*", $b); print "$ARGV[0] ", length($b), " $s\n"' "$1" "$2"
}
perl -e 'print map { chr } 0 .. 255' > "$work/logo.png"

# page | marker | what surrounds it (the rules a fragment joins)
makes=(
  'mkarray|mkarray-make|'
  'datatools-run|datatools-run-make|text'
  'datatools-run|datatools-run-object-make|object'
)
for row in "${makes[@]}"; do
  IFS='|' read -r page name around <<< "$row"
  folder=$work/$name
  mkdir -p "$folder/bin"
  ln -s "$prefix/bin/datatools-run" "$prefix/bin/mkarray" "$folder/bin/"
  cp "$work/logo.png" "$folder/"
  program_of logo > "$folder/main.c"
  example "$page" "$name" > "$folder/Makefile"
  [[ -s $folder/Makefile ]] || { fail "$name: no example in $page.1.in"; continue; }
  cp "$source/cmake/datatools_template.c" "$folder/"
  case $around in
  text) printf 'viewer: main.o logo.o\n\t$(CC) -o viewer main.o logo.o\nmain.o: main.c logo.h\n\t$(CC) -c main.c\nlogo.o: logo.c\n\t$(CC) -w -c logo.c\n' ;;
  object) printf 'viewer: main.o logo.o\n\t$(CC) -o viewer main.o logo.o\nmain.o: main.c logo.h\n\t$(CC) -c main.c\n' ;;
  esac > "$folder/around.mk"
  # The example's own first rule is the default goal where it is whole.
  [[ -z $around ]] || { cat "$folder/Makefile" >> "$folder/around.mk" && mv "$folder/around.mk" "$folder/Makefile"; }
  if ! out=$(cd "$folder" && PATH=$folder/bin:$PATH make -j4 viewer 2>&1); then
    fail "$name: make: $out"
    continue
  fi
  [[ $("$folder/viewer") == "$(summary logo "$folder/logo.png")" ]] || fail "$name: viewer holds $("$folder/viewer")"
  out=$(cd "$folder" && PATH=$folder/bin:$PATH make -q viewer 2>&1) || fail "$name: a second make would work: $out"
done

# page | marker | arrays the project holds, as NAME:FILE
cmakes=(
  'mkarray|mkarray-cmake|logo:assets/logo.png'
  'resstamp|resstamp-cmake|logo_res:build/logo.res'
)
for row in "${cmakes[@]}"; do
  IFS='|' read -r page name arrays <<< "$row"
  folder=$work/$name
  mkdir -p "$folder/assets"
  cp "$work/logo.png" "$folder/" && cp "$work/logo.png" "$folder/assets/"
  names=()
  for array in $arrays; do names+=("${array%%:*}"); done
  program_of "${names[@]}" > "$folder/main.cpp"
  {
    echo 'cmake_minimum_required(VERSION 3.25)'
    echo 'project(viewer LANGUAGES C CXX)'
    echo 'add_executable(viewer main.cpp)'
    example "$page" "$name"
  } > "$folder/CMakeLists.txt"
  grep -q datatools "$folder/CMakeLists.txt" || { fail "$name: no example in $page.1.in"; continue; }
  if ! out=$(cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" 2>&1 &&
    cmake --build "$folder/build" 2>&1); then
    fail "$name: $out"
    continue
  fi
  expected=""
  for array in $arrays; do expected+=$(summary "${array%%:*}" "$folder/${array#*:}")$'\n'; done
  [[ $("$folder/build/viewer")$'\n' == "$expected" ]] || fail "$name: viewer holds $("$folder/build/viewer")"
done

((failures == 0)) || exit 1
echo "man page examples: ${#makes[@]} Makefiles and ${#cmakes[@]} CMake projects built: ok"
