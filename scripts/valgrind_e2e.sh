#!/usr/bin/env bash
# Runs the real program headless under valgrind through its main paths; any invalid
# access or use of an undefined value fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$PWD/build/bin/torvelina"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp examples/PART.N33 "$work/"
cd "$work"
run() {
  echo "valgrind: $1"
  valgrind --error-exitcode=9 --quiet "$bin" --headless --keys "$2" ${3:-} >/dev/null 2>valgrind.txt || {
    status=$?
    if [ "$status" -ne "${4:-0}" ]; then cat valgrind.txt; exit 1; fi
  }
}
run "banner, format menu, prompt" "{Esc}0"
run "load, part image, layouts, redraw" "5]{Enter}\$!@{Tab}R{Esc}0" PART.N33
run "output dialog, every format" "91{Enter}94{Enter}95{Enter}96{Enter}92{Enter}Y1{Enter}931{Enter}{Enter}{Enter}7{Enter}T{Enter}{Esc}{Esc}0" PART.N33
run "cursor, inspection, transforms, blank" "6{Up}{Up}u{Esc}72{Enter}30{Enter}8{Esc}1{Esc}{Esc}0" PART.N33
echo "valgrind: clean"
