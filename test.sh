#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh            everything: unit tests, sanitizer runs, short fuzz runs
#   QUICK=1 ./test.sh    the unit tests only
#   BENCH=1 ./test.sh    also builds the benchmarks into build/bench/
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

jobs=$(nproc)
# The benchmarks are run by hand: BENCH=1 builds them too.
bench=OFF
if [ "${BENCH:-0}" = "1" ]; then bench=ON; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODESTAMP_BUILD_TESTS=ON -DLODESTAMP_BUILD_BENCH="$bench" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 | tee build/ctest-summary.log

if [ "${QUICK:-0}" != "1" ]; then
  ./scripts/sanitizer-tests
  # The closing line stays the one of the whole unit-test run.
  echo
  grep -E 'tests passed' build/ctest-summary.log | tail -n 1
fi
