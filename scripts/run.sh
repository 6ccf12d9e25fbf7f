#!/usr/bin/env bash
# Installs what is missing, builds torvelina and torvelina-cli, and starts the program on an example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELINA_TESTS=OFF -DTORVELINA_BENCH=OFF
cmake --build build -j"$(nproc)" --target torvelina torvelina-cli
cd examples
exec ../build/bin/torvelina "${@:-PART.N33}"
