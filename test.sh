#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh            everything: unit tests, sanitizer runs, short fuzz runs
#   QUICK=1 ./test.sh    the unit tests only
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 | tee build/ctest-summary.log

if [ "${QUICK:-0}" != "1" ]; then
  ./scripts/sanitizer-tests
  # The closing line stays the one of the whole unit-test run.
  echo
  grep -E 'tests passed' build/ctest-summary.log | tail -n 1
fi
