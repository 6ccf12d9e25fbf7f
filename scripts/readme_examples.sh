#!/usr/bin/env bash
# Runs the examples of the README's "Running it" section as a new user would: every sh block
# there, in order, in one shell started in the checkout, with BUILD_DIR/bin (default build/bin)
# in place of build/bin. Fails, naming the command, when one ends with a status other than 0,
# and fails when the examples left a file in the checkout.
#
#   bash scripts/readme_examples.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
for exe in torvelina torvelina-cli; do
  [ -x "$build/bin/$exe" ] || { echo "readme_examples: no $build/bin/$exe; build first" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The sh blocks of the section, one after another.
awk '/^## /{ section = ($0 == "## Running it") } section && /^```/{ inblock = !inblock && ($0 == "```sh"); next }
     section && inblock' README.md >"$scratch/examples.sh"
path_line='export PATH="$PWD/build/bin:$PATH"'
if ! grep -qF "$path_line" "$scratch/examples.sh"; then
  echo "readme_examples: the README's examples no longer put build/bin on PATH with: $path_line" >&2
  exit 1
fi
if [ "$(grep -c '^torvelina' "$scratch/examples.sh")" -lt 5 ]; then
  echo "readme_examples: fewer examples found than the README holds" >&2
  exit 1
fi
# shellcheck disable=SC2016 # the README's own text, replaced literally
sed -i "s#\$PWD/build/bin#$build/bin#" "$scratch/examples.sh"

touch "$scratch/start"
sleep 0.01  # so that a file written by the examples is newer than the mark
mkdir "$scratch/tmp"
status=0
# The scratch copy of examples/ goes under our own directory, which is removed at the end.
(cd "$root" && env -u CDPATH TMPDIR="$scratch/tmp" bash -e -x "$scratch/examples.sh") >"$scratch/out.txt" 2>&1 \
  || status=$?
if [ "$status" -ne 0 ]; then
  echo "readme_examples: an example failed (status $status); its trace:" >&2
  tail -n 20 "$scratch/out.txt" >&2
  exit 1
fi
left="$(find "$root" \( -path "$root/.git" -o -path "$root/build*" \) -prune -o -type f -newer "$scratch/start" -print)"
if [ -n "$left" ]; then
  echo "readme_examples: the examples wrote into the checkout:" >&2
  echo "$left" >&2
  exit 1
fi
echo "readme_examples: $(grep -c '^torvelina' "$scratch/examples.sh") examples ran"
