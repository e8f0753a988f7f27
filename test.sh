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
# Each test also stands alone under CTest (ctest --test-dir build); here a
# process runs a whole test suite, which spares the start of a program for
# every test. The longest executables go first.
first=(test_imagedata test_mainwindow test_journeys test_dialogs test_community test_geodata test_community_ui)
rest=()
for exe in build/tests/test_*; do
  name=$(basename "$exe")
  if [ -f "$exe" ] && [ -x "$exe" ] && [[ " ${first[*]} " != *" $name "* ]]; then rest+=("$name"); fi
done
./scripts/run-test-suites build/tests '*' "${first[@]}" "${rest[@]}" | tee build/test-summary.log

if [ "${QUICK:-0}" != "1" ]; then
  # The Debian package: valid, installable, and the installed program starts.
  ./scripts/install-check build
  ./scripts/sanitizer-tests
  # The closing line stays the one of the whole unit-test run.
  echo
  grep -E 'tests passed' build/test-summary.log | tail -n 1
fi
