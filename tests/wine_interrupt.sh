#!/usr/bin/env bash
# The Windows datatools-run stopped by Ctrl-C part-way through a large input,
# under Wine in a terminal (a tmux pane, sent C-c as a user would press it):
# its console handler removes the temporary and the lock, which it opened so
# that they can be deleted while open, and the earlier outputs stay.
#   tests/wine_interrupt.sh DATATOOLS_RUN_EXE TEMPLATE_SOURCE
set -euo pipefail
program=$1
template_source=$2

for tool in wine tmux cc; do
  if ! command -v "$tool" > /dev/null; then
    [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: $tool is needed"; exit 1; }
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
session=datatools-interrupt-$$
trap 'tmux kill-session -t "$session" 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"
cc -c -o template.o "$template_source"
# Sparse: far more than the step reads before the interrupt, never written.
truncate -s 8G big.bin
printf 'GOOD OLD object\n' > big.o
printf 'GOOD OLD header\n' > big.h
before=$(ls -la --time-style=full-iso big.o big.h)

tmux new-session -d -s "$session" -x 200 -y 20 \
  "cd '$work' && wine '$program' --header big.h --template template.o object big.bin big.o big; touch ended; sleep 60"

# Part-way: once its temporary has grown.
seen=""
for _ in $(seq 300); do
  if [[ -f .big.o.datatools-new ]] && (($(stat -c %s .big.o.datatools-new) > 1 << 20)); then
    seen=1
    break
  fi
  [[ ! -e ended ]] || break
  sleep 0.1
done
[[ -n $seen ]] || { echo "FAILED: the step ended or never began before the interrupt"; exit 1; }
tmux send-keys -t "$session" C-c
for _ in $(seq 300); do
  [[ ! -e ended ]] || break
  sleep 0.1
done
[[ -e ended ]] || { echo "FAILED: the step did not end after Ctrl-C"; exit 1; }

status=0
left=$(find . -name '.*datatools-*')
[[ -z $left ]] || { echo "FAILED: Ctrl-C left $left"; status=1; }
[[ "$(ls -la --time-style=full-iso big.o big.h)" == "$before" ]] ||
  { echo "FAILED: Ctrl-C changed the earlier outputs"; status=1; }
((status != 0)) || echo "ok: Ctrl-C part-way left no temporary, no lock and the earlier outputs"
exit $status
