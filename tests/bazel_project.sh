#!/usr/bin/env bash
# The Bazel rules as a user's workspace takes them (tests/bazel, with datatools
# in third_party/datatools), built offline from source, the programs
# included, with the output roots and the disk cache inside BUILD. One cold
# build serves every check: it also fills a real HTTP remote cache, nginx
# with WebDAV PUT, started here on a free local port as a foreground process
# with its own prefix and configuration, and stopped on every path. In a
# first clone: the program holds the right bytes and sizes (the object route,
# writable and read-only, the text route, a stamped resource embedded, an
# empty input, a folder's catalogue by both routes, each file found by name
# with its hash), the Bazel-built datatools-run says SOURCE's CMake version, no
# output names the clone's path, the object route's steps write no
# definition, the remote cache got entries; an unchanged tree runs nothing;
# an input above 65535 bytes builds as one object, with no definition; two
# arrays of one name in a program fail with the linker's error, and a name
# the rules refuse with theirs; a changed input runs exactly its array's step
# (and compiles main.cpp only when the header changes). In a second clone at
# another path, whose client PATH differs: with the remote cache alone, every
# process of ours is a remote cache hit (Bazel's summary line and its
# execution log agree); then, cleaned, with the disk cache alone, every
# process is a cache hit; each time the outputs are byte-identical to the
# first clone's, also when the steps run there again. Every Bazel server
# started is shut down. Without nginx the remote cache's checks are skipped.
#   tests/bazel_project.sh SOURCE BUILD VERSION
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
version=$3

if ! command -v bazel > /dev/null; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: bazel (bazel-bootstrap) is required here"; exit 1; }
  echo "skipped: bazel is not installed"
  exit 77
fi
nginx=$(command -v nginx || { [[ -x /usr/sbin/nginx ]] && echo /usr/sbin/nginx; } || true)
if [[ -z $nginx ]]; then
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: nginx is required here"; exit 1; }
  echo "the remote cache's checks are skipped: nginx is not installed"
fi

work=$build/bazel-project
# Bazel leaves its outputs read-only.
[[ ! -e $work ]] || { chmod -R u+w "$work" && rm -rf "$work"; }
mkdir -p "$work/elsewhere/bin" "$work/nginx/logs" "$work/nginx/store"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

started=()
bazel_in() {  # clone bazel-arguments...
  local clone=$1
  shift
  # The system rc points Debian's Bazel at its install and the local JDK; a
  # user's own rc stays out. An idle server ends by itself should the trap
  # never run. Each server lives for a few builds only: the JVM's quick
  # compiler and one collector thread spare it over a quarter of its CPU time.
  (cd "$work/$clone" && PATH=${client_path[$clone]} bazel --nohome_rc --output_user_root="$work/root-$clone" \
    --max_idle_secs=120 --host_jvm_args=-XX:TieredStopAtLevel=1 --host_jvm_args=-XX:+UseSerialGC "$@")
}
# The second clone stands for another machine, whose PATH differs.
declare -A client_path=([one]=$PATH [two]=$work/elsewhere/bin:$PATH)
shut_down() {
  local clone
  for clone in "${started[@]}"; do bazel_in "$clone" shutdown > /dev/null 2>&1 || true; done
  started=()
}
nginx_pid=
stop_cache() {
  [[ -n $nginx_pid ]] || return 0
  kill "$nginx_pid" 2> /dev/null || true
  wait "$nginx_pid" 2> /dev/null || true
  nginx_pid=
}
trap 'shut_down; stop_cache' EXIT
trap 'exit 1' HUP INT TERM

# The remote cache: GET and PUT of /ac/HASH and /cas/HASH under the store.
# One process, not a daemon, so that it runs as this user and ends with the
# test. A port the system hands out as free (python3 comes with meson), else
# a random one.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2> /dev/null ||
    echo $((20000 + RANDOM % 30000))
}
start_cache() {
  local port
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    cat > "$work/nginx/nginx.conf" << EOF
daemon off;
master_process off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events {}
http {
  access_log $work/nginx/logs/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/nginx/store;
    client_max_body_size 0;
    location / {
      dav_methods PUT;
      create_full_put_path on;
    }
  }
}
EOF
    "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
    nginx_pid=$!
    for _ in $(seq 50); do
      # Listening: bash connects, no client program needed.
      if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
        cache=http://127.0.0.1:$port
        return 0
      fi
      kill -0 "$nginx_pid" 2> /dev/null || break
      sleep 0.1
    done
    stop_cache
  done
  echo "FAILED: nginx did not start: $(cat "$work/nginx/logs/error.log" 2> /dev/null)"
  exit 1
}
cache=
[[ -z $nginx ]] || start_cache

# The datatools tree as a user vendors it (its Bazel packages), and the
# inputs made here.
make_clone() {  # clone
  local clone=$work/$1 package
  mkdir -p "$clone/third_party/datatools"
  cp -R "$source/tests/bazel/." "$clone/"
  cp "$source/WORKSPACE.bazel" "$clone/third_party/datatools/"
  for package in "$source"/*/BUILD.bazel; do
    cp -R "$(dirname "$package")" "$clone/third_party/datatools/"
  done
  perl -e 'print map { chr(($_ * 7 + 3) % 256) } 0 .. 299' > "$clone/logo.png"
  perl -e 'print map { chr(($_ * 13) % 256) } 0 .. 4096' > "$clone/font.bin"
  perl -e 'print map { chr(255 - $_ % 256) } 0 .. 999' > "$clone/notes.txt"
  : > "$clone/empty.bin"
  started+=("$1")
}

# One line for each process of the last build: mnemonic, "hit" (from the
# cache) or "ran", and its progress message.
processes() {  # execution-log
  awk '/^  "commandArgs"/ { message = "" }
       /^  "progressMessage"/ { sub(/^[^:]*: "/, ""); sub(/",?$/, ""); message = $0 }
       /^  "mnemonic"/ { sub(/^[^:]*: "/, ""); sub(/",?$/, ""); mnemonic = $0 }
       /^  "remoteCacheHit"/ { print mnemonic, ($2 ~ /true/ ? "hit" : "ran"), message }' "$1"
}
# The caches of the next builds, as Bazel's options.
caches=()
build_in() {  # clone stage bazel-build-arguments...
  local clone=$1 stage=$2
  shift 2
  if ! bazel_in "$clone" build "${caches[@]}" --execution_log_json_file="$work/log.json" "$@" \
    > "$work/bazel.log" 2>&1; then
    fail "$clone, $stage: the build failed: $(cat "$work/bazel.log")"
    return 1
  fi
  processes "$work/log.json" > "$work/processes"
}
# What the program holds, as "name size sum" lines, counted independently.
summary_of() {  # name file
  printf '%s %s %s\n' "$1" "$(wc -c < "$2")" "$(od -An -tu1 -v "$2" | awk '{for (i = 1; i <= NF; ++i) s += $i} END {print s + 0}')"
}
# Each file of a catalogue of folder, in name order, and its hash as sha256sum gives it.
catalogue_summary() {  # label folder
  local name
  (cd "$2" && find . -type f -printf '%P\n' | LC_ALL=C sort) | while read -r name; do
    summary_of "$1/$name" "$2/$name"
    sha256sum < "$2/$name" | cut -c1-64
  done
}
expect_program() {  # clone stage
  local clone=$work/$1 expected got
  expected=$(summary_of logo "$clone/logo.png"; summary_of font "$clone/font.bin"; summary_of notes "$clone/notes.txt"
    summary_of logo_resource "$work/expected.res"; summary_of empty "$clone/empty.bin"
    catalogue_summary site "$clone/site"; catalogue_summary site_text "$clone/site")
  got=$("$clone/bazel-bin/viewer" 2>&1) || true
  [[ $got == "$expected" ]] || fail "$1, $2: the program holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
}
# The outputs of the steps and the program, by their path under bazel-bin.
outputs_in() {  # folder
  (cd "$1" && find _mkarray _datatools_catalogue logo.res viewer -type f | sort)
}

make_clone one
# The stamped resource, byte by byte: FR, the type LG, (300 + 23) >> 4 = 20
# paragraphs and the id 7, little-endian, then the file.
{ printf 'FRLG\024\000\007\000'; cat "$work/one/logo.png"; } > "$work/expected.res"

# The first clone fills both caches.
caches=(--disk_cache="$work/cache")
[[ -z $cache ]] || caches+=(--remote_cache="$cache")
start=$SECONDS
build_in one "a cold build" //:viewer && {
  echo "cold build (the programs from source): $((SECONDS - start)) s, $(wc -l < "$work/processes") processes"
  expect_program one "a cold build"
  cmp -s "$work/one/bazel-bin/logo.res" "$work/expected.res" || fail "one: logo.res is not the stamped logo.png"
  # The linker's own reading: the read-only array in read-only data, the others writable.
  symbols=$(nm "$work/one/bazel-bin/viewer" | awk '$3 ~ /^(logo|font|notes|logo_resource)$/ { print $3, $2 }' | sort)
  [[ $symbols == $'font R\nlogo D\nlogo_resource D\nnotes D' ]] || fail "one: the arrays' symbols are: $symbols"
  run=$(find -L "$work/one/bazel-out/" -path '*/bin/external/datatools/datatools-run/datatools-run' -type f | head -n 1)
  [[ $("$run" --version) == "datatools-run $version" ]] ||
    fail "one: the Bazel-built datatools-run says '$("$run" --version)', the CMake project is $version"
  for output in $(outputs_in "$work/one/bazel-bin/"); do
    ! grep -q -a -F "$work" "$work/one/bazel-bin/$output" || fail "one: $output names the clone's path"
  done
  # The text route's array alone has a definition: the object route writes the object alone.
  definitions=$(cd "$work/one/bazel-bin/" && find _mkarray -name '*.c')
  [[ $definitions == _mkarray/notes_text/notes.c ]] || fail "one: the definitions written are: $definitions"
  mkdir -p "$work/outputs"
  (cd "$work/one/bazel-bin/" && outputs_in . | xargs cp --parents -t "$work/outputs")
}
if [[ -n $cache ]]; then
  uploaded=$(find "$work/nginx/store/ac" "$work/nginx/store/cas" -type f 2> /dev/null | wc -l)
  ((uploaded > 0)) || fail "one: nothing was stored in the remote cache: $(cat "$work/nginx/logs/error.log")"
fi

build_in one "an unchanged tree" //:viewer &&
  { [[ ! -s $work/processes ]] || fail "one: an unchanged tree ran: $(cat "$work/processes")"; }

# An input above mkarray's own limit builds by the same rule, its array
# whole in one object, and no definition.
mkdir -p "$work/one/big"
perl -e 'print "x" x 65536' > "$work/one/big/huge.bin"
if bazel_in one build //big:huge > "$work/bazel.log" 2>&1; then
  made=$(find "$work/one/bazel-bin/big" -name huge.o -print -quit)
  [[ -n $made && $(nm -S "$made" 2>&1) == *" 0000000000010000 D huge" ]] ||
    fail "one: the 65536-byte array is not one object: $(nm -S "$made" 2>&1)"
  [[ -z $(find "$work/one/bazel-bin/big" -name huge.c) ]] || fail "one: the 65536-byte array left a definition"
else
  fail "one: an input above 65535 bytes did not build: $(cat "$work/bazel.log")"
fi

# Builds that fail, in one run: two arrays of one name in a program by
# either route, which the linker refuses.
printf 'abc' > "$work/one/duplicate/one.bin"
printf 'defg' > "$work/one/duplicate/two.bin"
if bazel_in one build --keep_going //duplicate:object //duplicate:text > "$work/bazel.log" 2>&1; then
  fail "one: a twice defined array built"
fi
for route in object text; do
  grep -q "multiple definition of .twice_$route'" "$work/bazel.log" ||
    fail "one: two arrays twice_$route in one program, and no multiple definition: $(cat "$work/bazel.log")"
done

# Arrays the rules refuse when the BUILD file loads, one package each, all
# in one build: a name that is no C identifier, a keyword, read_only by the
# text route.
cases=(
  'name = "logo-data", src = "logo.png"|the array'"'"'s name '"'"'logo-data'"'"' is not a C identifier: give array_name'
  'name = "logo", src = "logo.png", array_name = "int"|the array'"'"'s name '"'"'int'"'"' is a keyword of C or C++'
  'name = "logo", src = "logo.png", route = "text", read_only = True|read_only needs the object route')
for index in "${!cases[@]}"; do
  mkdir -p "$work/one/refused/$index"
  printf 'load("@datatools//bazel:defs.bzl", "mkarray_array")\nmkarray_array(%s)\n' "${cases[index]%%|*}" \
    > "$work/one/refused/$index/BUILD.bazel"
done
if bazel_in one build --keep_going //refused/... > "$work/bazel.log" 2>&1; then
  fail "one: the refused arrays built"
fi
for case in "${cases[@]}"; do
  grep -q -F "mkarray_array: ${case#*|}" "$work/bazel.log" || fail "one: mkarray_array(${case%%|*}) did not say: ${case#*|}"
done
rm -r "$work/one/refused"

# A changed input runs its own step alone. The same size keeps the header,
# and main.cpp is not compiled again; another size changes it.
changed_input() {  # stage file array how-main-is-compiled
  local array_steps main_compiles
  build_in one "$1" //:viewer || return 0
  expect_program one "$1"
  array_steps=$(grep '^\(Mkarray\|Resstamp\) ' "$work/processes" || true)
  [[ $array_steps == "Mkarray ran Embedding $2 as $3" ]] || fail "one, $1: the steps that ran: $array_steps"
  main_compiles=$(grep -c '^CppCompile ran Compiling main.cpp$' "$work/processes" || true)
  [[ $main_compiles == "$4" ]] || fail "one, $1: main.cpp compiled $main_compiles times, not $4"
  ! grep -q 'datatools_template' "$work/processes" || fail "one, $1: the template was compiled again"
}
perl -e 'print map { chr($_ % 256) } 0 .. 999' > "$work/one/notes.txt"
changed_input "notes.txt of the same size" notes.txt notes 0
perl -e 'print map { chr(($_ * 5) % 256) } 0 .. 4097' > "$work/one/font.bin"
changed_input "font.bin of another size" font.bin font 1
shut_down

# Another machine: a clone at another path, the first clone's inputs as they
# first were.
compare_outputs() {  # stage
  local output
  [[ $(outputs_in "$work/two/bazel-bin/") == "$(outputs_in "$work/outputs")" ]] ||
    fail "two, $1: the outputs are not the first clone's: $(outputs_in "$work/two/bazel-bin/")"
  for output in $(outputs_in "$work/outputs"); do
    cmp -s "$work/outputs/$output" "$work/two/bazel-bin/$output" || fail "two, $1: $output differs from the first clone's"
  done
}
make_clone two
# The remote cache alone, no disk cache.
if [[ -n $cache ]]; then
  caches=(--remote_cache="$cache")
  start=$SECONDS
  build_in two "a remote cached build" //:viewer && {
    echo "remote cached build in a second clone: $((SECONDS - start)) s"
    # "INFO: 45 processes: 41 remote cache hit, 4 internal.": internal ones
    # are Bazel's own bookkeeping, run by no process; nothing else may run.
    summary=$(grep -o '[0-9]* processes: .*' "$work/bazel.log" | tail -n 1)
    echo "$summary"
    hits=$(sed -n 's/.*processes: \([0-9]*\) remote cache hit.*/\1/p' <<< "$summary")
    others=$(sed 's/^[0-9]* processes: //; s/\.$//' <<< "$summary" | tr ',' '\n' |
      grep -v 'remote cache hit\|internal' | sed 's/^ *//' || true)
    [[ -n $hits && $hits -gt 0 ]] || fail "two: no remote cache hit: $summary"
    [[ -z $others ]] || fail "two: processes not from the remote cache: $others"
    # The execution log names each process: every one a hit.
    ran=$(grep -c '^[^ ]* ran ' "$work/processes" || true)
    logged=$(grep -c '^[^ ]* hit ' "$work/processes" || true)
    ((ran == 0 && logged == hits)) || fail "two: the execution log has $logged hits and $ran processes run"
    expect_program two "a remote cached build"
    compare_outputs "a remote cached build"
  }
  # Back to nothing built here, so that the disk cache serves next.
  bazel_in two clean > /dev/null 2>&1 || fail "two: bazel clean failed"
fi
# The disk cache alone.
caches=(--disk_cache="$work/cache")
start=$SECONDS
build_in two "a cached build" //:viewer && {
  echo "cached build in a second clone: $((SECONDS - start)) s"
  ran=$(grep -v '^[^ ]* hit ' "$work/processes" || true)
  [[ -z $ran ]] || fail "two: not from the cache: $ran"
  [[ -s $work/processes ]] || fail "two: no process at all (the execution log is empty)"
  expect_program two "a cached build"
}
compare_outputs "a cached build"

# The steps run again here, not taken from the cache: the same bytes.
(cd "$work/two/bazel-bin/" && chmod -R u+w _mkarray logo.res && rm -rf _mkarray logo.res)
build_in two "the steps run again" --noremote_accept_cached //:viewer && {
  steps=$(grep -c '^\(Mkarray\|Resstamp\) ran ' "$work/processes" || true)
  [[ $steps == 6 ]] || fail "two: $steps steps ran again, not 6: $(cat "$work/processes")"
  compare_outputs "the steps run again"
}
shut_down
stop_cache

((failures == 0)) || exit 1
chmod -R u+w "$work" && rm -rf "$work"
echo "bazel project: all checks passed"
