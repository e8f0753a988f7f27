#!/usr/bin/env bash
# Installs what is missing, builds and starts Lodestamp with the given folder or files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

./scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODESTAMP_BUILD_TESTS=OFF -DLODESTAMP_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lodestamp

exec "$here/build/bin/lodestamp" "$@"
