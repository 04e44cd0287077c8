#!/usr/bin/env bash
# Lints the manual pages with mandoc -Tlint -Wstyle, which must print nothing.
# The pages go into a scratch manual tree with the system's pages they refer
# to, indexed there, so that every cross-reference is checked against it.
#   man/lint.sh PAGE...
set -euo pipefail
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/man1"
cp "$@" "$tree/man1/"
for reference in $(sed -n 's/^\.Xr \([A-Za-z0-9_.-]*\) 1.*/\1/p' "$@" | sort -u); do
  [[ -e $tree/man1/$reference.1 ]] && continue
  for found in /usr/share/man/man1/"$reference".1*; do
    [[ -e $found ]] && cp "$found" "$tree/man1/"
  done
done
makewhatis "$tree"
report=$(MANPATH=$tree mandoc -Tlint -Wstyle "${@/#*\//$tree/man1/}" 2>&1 || true)
if [[ -n $report ]]; then
  echo "$report"
  exit 1
fi
echo "mandoc: $# pages clean"
