#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# deps.sh run: what building and running the program takes; deps.sh test: also the test tools.
set -euo pipefail
PKGS=(cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libgif-dev libcli11-dev)
if [ "${1:-test}" = "test" ]; then
  PKGS+=(libgtest-dev libbenchmark-dev nlohmann-json3-dev python3 valgrind clang libclang-rt-dev llvm)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q </dev/null
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
