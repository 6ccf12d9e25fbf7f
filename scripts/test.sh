#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the test suite; then the real program's
# main paths under valgrind, the suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (by gcc and by clang), and every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELINA_TESTS=ON -DTORVELINA_BENCH=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600) | tee build/ctest.log
bash scripts/valgrind_e2e.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELINA_TESTS=ON -DTORVELINA_BENCH=OFF \
  -DTORVELINA_SDL=OFF -DTORVELINA_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 900)
# The same sanitizers built with clang, whose undefined-behaviour checks also cover pointer
# arithmetic that leaves an array and array bounds.
CC=clang CXX=clang++ cmake -S . -B build-clang-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELINA_TESTS=ON \
  -DTORVELINA_BENCH=OFF -DTORVELINA_SDL=OFF -DTORVELINA_SANITIZE=ON
cmake --build build-clang-san -j"$jobs"
(cd build-clang-san && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 900)
# Every fuzz target for about a minute, several at a time.
bash scripts/fuzz.sh -j "$(( jobs > 1 ? (jobs + 1) / 2 : 1 ))" 60
# One closing line for whoever reads only the end of the output.
summary="$(grep -E '[0-9]+ tests failed out of [0-9]+' build/ctest.log | tail -1)"
failed="$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')"
total="$(echo "$summary" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')"
echo "tests: $((total - failed)) passed, $failed failed"
