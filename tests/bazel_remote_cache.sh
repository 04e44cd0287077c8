#!/usr/bin/env bash
# The Bazel workspace of tests/bazel against a real HTTP remote cache: nginx
# with WebDAV PUT, started here on a free local port as a foreground process
# with its own prefix and configuration, and stopped after. A first clone
# builds //:viewer cold and fills the cache; a second clone at another path,
# whose client PATH differs, with no disk cache and its own output base,
# builds it again: every process of ours is a remote cache hit (Bazel's
# summary line and its execution log agree), and the outputs are
# byte-identical to the first clone's.
#   tests/bazel_remote_cache.sh SOURCE BUILD
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

for program in bazel nginx; do
  if ! command -v "$program" > /dev/null && ! [[ -x /usr/sbin/$program ]]; then
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: $program is required here"; exit 1; }
    echo "skipped: $program is not installed"
    exit 77
  fi
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)

work=$build/bazel-remote-cache
# Bazel leaves its outputs read-only.
[[ ! -e $work ]] || { chmod -R u+w "$work" && rm -rf "$work"; }
mkdir -p "$work/elsewhere/bin" "$work/nginx/logs" "$work/nginx/store"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# One output root for both clones: each workspace path has its own output
# base (and so no action cache of the other's), and the server's install is
# unpacked once.
bazel_in() {  # clone bazel-arguments...
  local clone=$1
  shift
  (cd "$work/$clone" && PATH=${client_path[$clone]} bazel --nohome_rc --output_user_root="$work/root" \
    --max_idle_secs=120 "$@")
}
declare -A client_path=([one]=$PATH [two]=$work/elsewhere/bin:$PATH)
started=()
nginx_pid=
shut_down_bazel() {
  local clone
  for clone in "${started[@]}"; do bazel_in "$clone" shutdown > /dev/null 2>&1 || true; done
  started=()
}
stop_all() {
  shut_down_bazel
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2> /dev/null || true
    wait "$nginx_pid" 2> /dev/null || true
    nginx_pid=
  fi
}
trap stop_all EXIT

# The cache: GET and PUT of /ac/HASH and /cas/HASH under the store. One
# process, not a daemon, so that it runs as this user and ends with the test.
# A port the system hands out as free (python3 comes with meson), else a random one.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2> /dev/null ||
    echo $((20000 + RANDOM % 30000))
}
start_cache() {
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
      if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then return 0; fi
      kill -0 "$nginx_pid" 2> /dev/null || break
      sleep 0.1
    done
    kill "$nginx_pid" 2> /dev/null || true
    wait "$nginx_pid" 2> /dev/null || true
    nginx_pid=
  done
  echo "FAILED: nginx did not start: $(cat "$work/nginx/logs/error.log" 2> /dev/null)"
  exit 1
}
start_cache
cache=http://127.0.0.1:$port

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
build_in() {  # clone
  bazel_in "$1" build --remote_cache="$cache" --execution_log_json_file="$work/log-$1.json" //:viewer \
    > "$work/bazel-$1.log" 2>&1 || { fail "$1: the build failed: $(cat "$work/bazel-$1.log")"; return 1; }
}
outputs_in() {  # folder
  (cd "$1" && find _mkarray logo.res viewer -type f | sort)
}

make_clone one
start=$SECONDS
build_in one && echo "first clone, cold, filling the cache: $((SECONDS - start)) s"
uploaded=$(find "$work/nginx/store/ac" "$work/nginx/store/cas" -type f 2> /dev/null | wc -l)
((uploaded > 0)) || fail "one: nothing was stored in the cache: $(cat "$work/nginx/logs/error.log")"
shut_down_bazel

make_clone two
start=$SECONDS
if build_in two; then
  echo "second clone, from the remote cache: $((SECONDS - start)) s"
  # "INFO: 45 processes: 41 remote cache hit, 4 internal.": internal ones
  # are Bazel's own bookkeeping, run by no process; nothing else may run.
  summary=$(grep -o '[0-9]* processes: .*' "$work/bazel-two.log" | tail -n 1)
  echo "$summary"
  hits=$(sed -n 's/.*processes: \([0-9]*\) remote cache hit.*/\1/p' <<< "$summary")
  others=$(sed 's/^[0-9]* processes: //; s/\.$//' <<< "$summary" | tr ',' '\n' |
    grep -v 'remote cache hit\|internal' | sed 's/^ *//' || true)
  [[ -n $hits && $hits -gt 0 ]] || fail "two: no remote cache hit: $summary"
  [[ -z $others ]] || fail "two: processes not from the cache: $others"
  # The execution log names each process: every one a hit.
  ran=$(grep -c '"remoteCacheHit": false' "$work/log-two.json" || true)
  logged=$(grep -c '"remoteCacheHit": true' "$work/log-two.json" || true)
  ((ran == 0 && logged == hits)) || fail "two: the execution log has $logged hits and $ran processes run"
  for output in $(outputs_in "$work/one/bazel-bin/"); do
    cmp -s "$work/one/bazel-bin/$output" "$work/two/bazel-bin/$output" || fail "two: $output differs from the first clone's"
  done
  [[ $(outputs_in "$work/two/bazel-bin/") == "$(outputs_in "$work/one/bazel-bin/")" ]] ||
    fail "two: the outputs are not the first clone's"
fi
stop_all

((failures == 0)) || exit 1
chmod -R u+w "$work" && rm -rf "$work"
echo "bazel remote cache: all checks passed"
